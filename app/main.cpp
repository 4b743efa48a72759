#include <iostream>

#include "application.h"
#include "command_line.h"
#include "form1.h"
#include "program_state.h"
#include "standard_streams.h"
#include "stream_name.h"

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  if (const auto exitCode = HandleCommandLine(argc, argv, std::cout, std::cerr)) return *exitCode;
  NameRecordingStream({"Ormelin", "ormelin", "Sound at the default input"});
  TApplication application(argc, argv);
  application.Title = QStringLiteral("Tavik");
  application.CreateForm(Form1);
  const int result = application.Run();
  delete Form1;
  Form1 = nullptr;
  return result;
}
