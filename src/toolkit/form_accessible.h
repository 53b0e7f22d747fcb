// SPDX-License-Identifier: MIT
#pragma once

// Screen readers announce a plain top-level widget as a filler: from the
// first call on, they are told that a form is a window.
void AnnounceFormsAsWindows();
