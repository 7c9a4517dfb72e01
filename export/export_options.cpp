/*
 * Holds one process-wide options record, and resetting assigns into it, so references already
 * handed out stay valid.
 */
#include "export/export_options.h"

static ExportOptions gExportOptions;

ExportOptions& GetExportOptions() {
    return gExportOptions;
}

void ResetExportOptions() {
    gExportOptions = ExportOptions{};
}
