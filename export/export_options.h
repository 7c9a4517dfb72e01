// The options of one 3DS export, chosen in the Export 3DS Options dialog (or on the
// command line) and read by the export.
#pragma once

struct ExportOptions {
    bool extractBumpmaps = true;        // also write the bump maps as images
    bool originalTextureNames = false;  // read and logged only; files always get numbers
    bool centerObjects = true;          // move the objects to lie around (0, 0, 0)
};

// The process-wide record.
ExportOptions& GetExportOptions();
// Back to the initial values above.
void ResetExportOptions();
