// The two sysop tools, as procedures so that tests can run them in-process.
#pragma once

// The disc changer: asks for the title of the disc that is online and rewrites tavo.bbs.
[[noreturn]] void SetDiscMain();

// The local viewer: draws the disc status screen on the local console and waits for Enter.
[[noreturn]] void ViewDiscMain();
