// The design's window font, "MS Sans Serif", on systems that do not have it.
#pragma once

// Lets Qt draw "MS Sans Serif" in an installed face of about its widths; where the face exists
// (Windows), it is used as it is.
void SubstituteWindowFont();
