// qxdesktop [READY_FILE]: holds Wine's desktop open while a lane of tests
// runs, and creates READY_FILE once the desktop is there.
// Wine starts its desktop process from the first program that needs a
// window, and that process inherits the program's error output; it lives
// until the last program on the desktop has gone. Started by the first
// test of a lane, it would hold that test's output pipe open, and the test
// runner, which waits for the pipe to close, would wait for every other
// program of the lane. Started from here, with the output going nowhere,
// and kept in use by this program until the lane's Wine server ends, it
// holds no test's output.
#include <windows.h>

int main(int argc, char** argv) {
  if (!GetDesktopWindow()) return 1;
  if (argc > 1) {
    HANDLE f = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(f);
  }
  Sleep(INFINITE);
  return 0;
}
