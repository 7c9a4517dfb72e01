// The help overlay's texts: the start text shown before a level is loaded and the four
// pages chosen with the number keys. Tabs are laid out by DrawTextBlock.
#pragma once

extern const char* const kStartText;
// Pages 1 to 4; any other page number has no text.
const char* HelpPageText(int page);
