// GTK menus made from the window layer's menu items: the pop-up menu and the
// menu a StatusNotifierItem host shows.
#pragma once

#include <vector>

#include "platform/skindo/window/window_backend.h"

typedef struct _GtkMenuItem GtkMenuItem;
typedef struct _GtkWidget GtkWidget;

namespace DuiLib::gtk {

using MenuChosen = void (*)(GtkMenuItem* item, void* data);

// Appends `items` (separators, checked, disabled and sub-menus) to `menu`;
// choosing a command item calls `chosen` with `data`. The first command item
// made, or null.
GtkWidget* AddMenuItems(GtkWidget* menu, const std::vector<MenuItem>& items, MenuChosen chosen,
                        void* data);
// The command of an item made by AddMenuItems.
UINT MenuCommandOf(GtkMenuItem* item);

}  // namespace DuiLib::gtk
