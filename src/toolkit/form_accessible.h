// SPDX-License-Identifier: MIT
#pragma once

// Screen readers announce a plain top-level widget as a filler: from this call
// on, a top-level TForm is announced as a window. The application object
// installs it, as it installs every accessible view of the toolkit.
void InstallFormAccessible();
