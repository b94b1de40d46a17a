// SPDX-License-Identifier: MIT
#pragma once

// Qt's own texts (file dialog, edit menus, standard buttons) in Japanese, to match the
// program's. Returns false when Qt's Japanese translation is not installed: Qt's English
// texts remain, and the program runs as before.
bool installJapaneseQtTexts();
