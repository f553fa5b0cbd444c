// vorn-dictate: the dictation helper program.

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "dictate/cli.h"
#include "dictate/dictation.h"
#include "dictate/icu_locale.h"
#include "dictate/output.h"
#include "dictate/pitch_report.h"
#include "dictate/pulse_capture.h"
#include "dictate/sphinx_speech.h"
#include "dictate/unavailable_capture.h"

namespace {

// Ends the process at once: every line was written whole with write(2), and
// the stop reader may still sit in a read that nothing can interrupt.
[[noreturn]] void finish_process(int status) {
  fflush(stdout);
  fflush(stderr);
  _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorn::dictate;
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine cl = parse_command_line(args);
  FdOutput output(STDOUT_FILENO, STDERR_FILENO, getenv("BRINDELL_DICTATE_DEBUG") != nullptr);

  if (cl.pitch_path) finish_process(report_pitch(*cl.pitch_path, output));

  IcuLocaleService locales;
  SphinxSpeech speech(SphinxSettings::from_environment(), locales);
  GrantedPermissions permissions;
  PulseCaptureKit capture;
  SteadyClock clock;
  EventQueue queue;
  Services services{
      speech,  locales, permissions, [] { return std::make_unique<PulseInputEngine>(); },
      capture, clock,   queue};
  Dictation dictation(cl, services, output);
  int status = dictation.run([](std::function<void()> post_stop) {
    std::thread([post_stop = std::move(post_stop)] {
      read_until_stop(STDIN_FILENO);
      post_stop();
    }).detach();
  });
  finish_process(status);
}
