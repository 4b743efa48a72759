// The user's music folder: XDG_MUSIC_DIR, else the desktop's, else ~/Music.
// Ctrl+R records into it and Ctrl+O opens from it.
#pragma once

#include <QString>

// made: created where it is missing (the recorder's); otherwise the home
// folder where it is missing.
QString MusicFolder(bool made);
