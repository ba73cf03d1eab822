#include "base/CommandLine.h"

#include <gtest/gtest.h>

using kestrova::QuoteArgument;
using kestrova::SplitCommandLine;

TEST(CommandLine, SplitsLikeTheEnginesExpect)
{
    struct Case {
        QString line;
        QStringList args;
    };
    const Case cases[] = {
        {R"("/e/mencoder.exe" "/v/a b.mkv" -o "/out/x.avi")",
         {"/e/mencoder.exe", "/v/a b.mkv", "-o", "/out/x.avi"}},
        // Doubled blanks and doubled options of the templates stay what they are.
        {R"(ffmpeg  -i  "in"   -vf scale=320:184, -y)",
         {"ffmpeg", "-i", "in", "-vf", "scale=320:184,", "-y"}},
        {"a\t\tb", {"a", "b"}},
        {R"(x "" y)", {"x", "", "y"}},
        {R"(-o"/out/my file.avi")", {"-o/out/my file.avi"}},
        {R"("say \"hi\"")", {R"(say "hi")"}},
        {R"(a\b c\\d)", {R"(a\b)", R"(c\\d)"}},
        {R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
        {R"("unterminated quote)", {"unterminated quote"}},
        {"   ", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line.toStdString();
}

TEST(CommandLine, QuotedArgumentsComeBackUnchanged)
{
    const QStringList hostile{
        "plain",
        "with blanks  and\ttabs",
        R"(quote " inside)",
        R"(ends with backslash\)",
        R"(backslashes \\" before quote)",
        "semicolon; rm -rf / $(touch pwned) `id` && echo",
        "-leading dash",
        "",
        "new\nline",
        "ünïcödé 日本",
    };
    QString line = QStringLiteral("engine");
    for (const QString& arg : hostile)
        line += QLatin1Char(' ') + QuoteArgument(arg);
    EXPECT_EQ(SplitCommandLine(line), QStringList{"engine"} + hostile);
    EXPECT_EQ(QuoteArgument("/v/a b.mkv"), "\"/v/a b.mkv\"");
}
