// The descriptors the program was started with: the only ones a BBS can have handed a caller's
// line down on. They are noted before the program opens anything of its own (StartMachine does
// it first of all), so that a wiring, a /H switch or a drop file naming a descriptor the BBS
// never handed over is refused, instead of reaching the program's own signal pipe, log or
// sockets, which the kernel may have put at that number since.
#pragma once

namespace pc {

// Notes which descriptors are open now. StartMachine calls it before anything is opened; a test
// calls it to start afresh with what it holds open.
void NoteInheritedDescriptors();

// Standard input, output and error that the program was started without become /dev/null, so
// that nothing it opens itself (its signal pipe, log, lock or sockets) takes their numbers,
// where its messages and key reads would reach it. Called just after NoteInheritedDescriptors:
// they still count as not handed down.
void FillClosedStandardDescriptors();

// True when `fd` was open when the descriptors were noted. Until they are noted (a test that
// builds lines without starting the machine), every descriptor counts as handed down.
bool Inherited(int fd);

// Back to nothing noted.
void ForgetInheritedDescriptorsForTest();

}  // namespace pc
