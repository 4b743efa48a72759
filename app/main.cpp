#include "application.h"
#include "form1.h"
#include "program_state.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.Title = QStringLiteral("Tavik");
  application.CreateForm(Form1);
  const int result = application.Run();
  delete Form1;
  Form1 = nullptr;
  return result;
}
