// The fixed GL state the program relies on, and the driver's optional features (GlCaps).
#pragma once

// Runs at every window creation; always true.
bool InitGL();
