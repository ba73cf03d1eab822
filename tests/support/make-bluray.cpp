// Writes the test Blu-ray folder (support/BlurayFixture.h) for the shell tests:
//   make-bluray OUT LANGUAGE SECONDS...
// one title per SECONDS, with a chapter every 5 seconds.
#include "support/BlurayFixture.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        QTextStream(stderr) << "usage: make-bluray OUT LANGUAGE SECONDS...\n";
        return 2;
    }
    QList<kestrova::test::BlurayTitle> titles;
    for (const QString& seconds : arguments.mid(3)) {
        kestrova::test::BlurayTitle title;
        title.seconds = seconds.toInt();
        title.chapterStarts.clear();
        for (int start = 0; start < title.seconds; start += 5)
            title.chapterStarts << start;
        titles << title;
    }
    const QString error = kestrova::test::WriteBlurayFolder(arguments[1], titles, arguments[2]);
    if (error.isEmpty()) return 0;
    QTextStream(stderr) << error << '\n';
    return 1;
}
