// The object window (dialog 102): a modeless text window owned by the main window, where
// the object reports and the editable script values are shown. It is created by the first
// output after it was closed.
#pragma once

#include <string>

#include "platform/log.h"

class QDialog;

bool ObjectWindowExists();
// The window, or nullptr when it is closed.
QDialog* ObjectWindowDialog();
// Its text with Windows line ends ("\r\n"), as the text form's parser reads it.
std::string ObjectWindowText();
// The selected part of the text, with Windows line ends.
std::string ObjectWindowSelectedText();
// Closes it (as its Close button does).
void CloseObjectWindow();

// Installs the window as the log's object-window output.
void InstallObjectWindowSink();
// Gives the script-value and jump logic below the window its edit box, its mode and the
// camera. Call once at start-up.
void ConnectObjectWindowLogic();
