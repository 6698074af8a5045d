// A named pipe chosen in a start-up dialog, as the mesh, the skeleton or the
// texture, is refused at once with its message. No writer ever comes: a program
// that waited for one would hang here until the test's time limit fails it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/Program.h"
#include "platform/FileIo.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

TEST(NamedPipe, ChosenAtStartUpIsRefusedAtOnce) {
  const std::string mesh = std::string(MARLO_EXAMPLES) + "/Character.MSH";
  struct TCase {
    const char* PipeName;
    bool AsTexture;
    const char* Message;  // with the pipe's path after it for the texture
  } cases[] = {
      {"pipe.MSH", false, kNotRegularFileText},
      {"pipe.sks", false, kNotRegularFileText},
      {"pipe.bmp", true, "Cannot read the bitmap file \""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.PipeName);
    TTempDir dir;
    const std::string pipe = dir.Path(c.PipeName);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string expected = c.Message;
    if (c.AsTexture) expected += pipe + "\": " + kNotRegularFileText;

    ScriptedDialogs dialogs;
    if (c.AsTexture) {
      dialogs.OpenAnswers = {mesh, pipe};
      dialogs.InputAnswers = {"1.8"};
      dialogs.YesNoAnswers = {false};  // asked for another texture: no
    } else {
      dialogs.OpenAnswers = {pipe};
    }
    TProgram program(dialogs, {1024, 768});
    const TStartUpResult start = program.Start();
    EXPECT_EQ(start.Kind, TStartUpResult::kEnd);
    EXPECT_TRUE(start.Failed);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{expected});
  }
}

}  // namespace
