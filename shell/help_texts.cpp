/*
 * Holds the fixed texts of the start screen and the help pages, and looks a help page up by its
 * number. The texts are string literals that live as long as the program, so a caller may keep the
 * pointers and must not free them. The pages are private to the file and reached only through
 * HelpPageText.
 */
#include "shell/help_texts.h"

// Adjacent literals are joined with nothing between them, so a line shown to the user ends only at
// \n. The space closing "requires a " is what keeps it apart from ".SWP" on the next source line.
const char* const kStartText =
    "F1 toggles help (controls and basic tutorials)\n\nTo load a level GrellView requires a "
    ".SWP file created by Grellmoor.\nFor the demo, the SWP will be in the Demo\\data "
    "directory.\nFor the full version, load a level in Grellmoor, and the corresponding\n.SWP "
    "file will be created in the Grellmoor directory.\n";

namespace {

const char* const kPage1 =
    "\nMain help menu\n\nNumber keys select help topics:\n\n  1\tThis main help screen\n  "
    "2\tMouse and keyboard controls\n  4\tSaving levels (experimental)\n  3\tStuff useful for "
    "hacking and learning how Grellmoor works\n";

// Plain text with no tie to the key and mouse handling: a changed control has to be changed here
// by hand as well. In the key list a tab parts each key from its description.
const char* const kPage2 =
    "\nMouse controls:\n  ESC toggles between\n  - Flying mode: move mouse to look around\n  - "
    "Selection mode:\n     Left button:\t[+drag/CTRL] select objects, Double-click opens "
    "GScript editor\n     Right button: Drag to move/rotate objects (alone:move x/y, +ctrl: "
    "move x/z, +shift and +shift+ctrl: rotate)\n     Middle button: Look around, +SHIFT to "
    "pan\n\nKeyboard controls: (see menus for other keys)\n  F1\tToggle this help screen\n  "
    "ESC\tToggle flying/selection mode\n  1-6\tSet movement speed\n  W/S/A/D\tMove\n  "
    "DEL\tDelete object\n  Keypad +/-\tScale object\n  B\tDisplay selected object and model "
    "info\n  V\tDisplay selected object GScript editor (valuetable entries)\n  P\tToggle "
    "object positions (very useful for finding distant OTP stuff)\n  Alt+Enter\tToggle full "
    "screen mode [experimental]\n  F11\tToggle menubar in full screen mode\n  L\tToggle "
    "lighting\n  U\tToggle bumpmap mode if bumpmaps were loaded "
    "(none-normal-bump-combined)\n";

const char* const kPage3 =
    "\nSaving levels\n\nThis is experimental, I take no responsibility if it corrupts your "
    "install of Grellmoor.\n* Saving will overwrite the original level, but a backup is made "
    "first.\n* Objects with names that end in '-00' may not move correctly, because I'm not\n  "
    " updating many of the sub-objects (only Model00, often used for physics).\n* You will "
    "need to restart grellmoor to restart the level.\n";

// Lines are broken by hand here too, so a longer sentence needs its own \n and the three-space
// indent.
const char* const kPage4 =
    "\nHacking\n\n* Various useful things in the option menu - display FPS, location, ...\n* "
    "Press 'V' to display the script associated with the selected object.\n* To view "
    "non-visual objects such as triggers, sounds, and physics you must\n   have selected the "
    "option on the load level dialog box. Use the Hacking menu\n   to select which types of "
    "objects to display. (Occlusion objects are the\n   only ones that cannot be displayed in "
    "this manner.)\n* Press 'P' to display object positions. This is very useful for finding "
    "objects\n   away from the main playing area, and finding triggers as they are sometimes "
    "very\n   small and so otherwise would not show up unless you were very close.\n* Extract "
    "text information about the level using the Hacking menu\n";

}  // namespace

// Numbers outside 1 to 4, such as 0 or 5, give nullptr, so the result has to be tested before it
// is used as a string.
const char* HelpPageText(int page) {
    switch (page) {
        case 1:
            return kPage1;
        case 2:
            return kPage2;
        case 3:
            return kPage3;
        case 4:
            return kPage4;
        default:
            return nullptr;
    }
}
