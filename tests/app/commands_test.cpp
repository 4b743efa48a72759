// Operator commands through the real widgets.
#include <QTest>

#include "form_fixture.h"
#include "program_state.h"

namespace {
class CommandsTest : public FormTest {};

TEST_F(CommandsTest, Placeholder) { SUCCEED(); }
}  // namespace
