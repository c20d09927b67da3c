// Copies the signed-in user of "MainLogin" into the shared passport record.
#pragma once

// User id, auth cookie, user name (else the bound account) and nick name;
// answers whether a user is signed in (false without "MainLogin").
bool CopySignedInUser();
