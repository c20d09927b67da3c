#pragma once

namespace DuiLib::gtk {

// GTK's default theme takes longer to parse than the main window takes to
// paint, and the windows of this toolkit draw themselves: only GTK's own
// menus, tooltips, dialogs and embedded views use the theme. Until the first
// window has painted, the default theme resolves to an empty one; the real
// one is loaded when the loop is next idle, or at once where GTK needs it.

// Called once after GTK is initialised, before the first widget is made.
void DeferDefaultTheme();
// A window has painted: the real theme loads when the loop is idle.
void LoadThemeWhenIdle();
// The real theme, now (nothing when it is loaded already).
void LoadDeferredTheme();
// True while the empty theme stands in for the default one.
bool ThemeDeferred();

}  // namespace DuiLib::gtk
