// Setting and clearing environment variables from a test in both builds
// (an empty value removes the variable).
#pragma once
#include <cstdlib>

inline void SetTestEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value && *value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}
