// An SSH_ASKPASS program for the bench's tests: answers "yes" to ssh's host-key question and
// the test headset's password to anything else, or cancels (exit 1) when
// VL_ASKPASS_CANCEL=1. Each question is appended to the file VL_ASKPASS_LOG names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string question = argc > 1 ? argv[1] : "";
  if (const char* log = std::getenv("VL_ASKPASS_LOG")) {
    if (FILE* f = std::fopen(log, "ab")) {
      std::fprintf(f, "%s\n", question.c_str());
      std::fclose(f);
    }
  }
  const char* cancel = std::getenv("VL_ASKPASS_CANCEL");
  if (cancel != nullptr && std::strcmp(cancel, "1") == 0) {
    return 1;
  }
  const char* password = std::getenv("VL_HEADSET_PASSWORD");
  std::string answer = question.find("yes/no") != std::string::npos ? "yes" : (password ? password : "");
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
