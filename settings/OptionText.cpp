/*
 * Converts option values to and from the text that scripts use, on top of Options. OptionValueText
 * reads a value according to its kind. SetOptionFromText parses and checks the text before it
 * calls the matching Options setter, so script input gets a reason instead of the exception that
 * Options throws for an unknown name or a wrong kind. An unknown name is answered with the nearest
 * names, ranked by edit distance over every definition. Checks that belong to a radio group are
 * set through the whole group.
 */
#include "settings/OptionText.h"

#include "settings/CustomEngineSettings.h"
#include "settings/Options.h"
#include "settings/UpdateRelease.h"

#include <QList>
#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Gives the shortest text that reads back as the same double, always with "." because
// QString::number ignores the locale. It is used for values and for range bounds alike, so
// playspeedvalue's 0.1 and 4 appear as "0.1" and "4".
QString Decimal(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Levenshtein distance kept in two rows of b.size()+1 cells: previous is row i-1 and current is
// row i. Cell j is the cost of turning the first i characters of a into the first j of b, where
// each insertion, deletion or substitution costs 1. For example, "crf" to "dcrf" is 1.
int EditDistance(const QString& a, const QString& b)
{
    QList<int> previous(b.size() + 1), current(b.size() + 1);
    // Row 0: turning an empty prefix of a into j characters of b takes j insertions.
    for (int j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        // Column 0: deleting all i characters of a's prefix.
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
        // After the swap, previous holds the row just filled. When a is empty the loop never runs
        // and the result is b.size().
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

// The groups are built once, on the first call, and searched in order; the first group that holds
// the name is returned. Matching is case-sensitive, so "RADIOBUTTON15" finds the crop group and
// "radiobutton15" finds nothing.
QStringList RadioGroupOf(const QString& name)
{
    static const QList<QStringList> groups = [] {
        QList<QStringList> list{
            {"radiobutton1", "radiobutton2", "radiobutton3", "radiobutton4x", "radiobutton12",
             "RADIOBUTTON15"},
            {"speed0", "speed1", "speed2"},
            {"srcthumb", "destthumb"},
            {"radiobutton4", "RadioButton5"},
        };
        // Adds nine generated groups, one for each kind and use, each with the suffixes 1 to 3,
        // such as video_preview_1, video_preview_2 and video_preview_3.
        for (const char* kind : {"dvd", "video", "bluray"})
            for (const char* use : {"scan", "preview", "convert"}) {
                QStringList group;
                for (int n = 1; n <= 3; ++n) {
                    QString option = QStringLiteral("%1_%2_%3")
                                         .arg(QLatin1String(kind), QLatin1String(use))
                                         .arg(n);
                    // Only the DVD scan names end in x: dvd_scan_1x, dvd_scan_2x, dvd_scan_3x.
                    if (option.startsWith(QLatin1String("dvd_scan"))) option += QLatin1Char('x');
                    group << option;
                }
                list << group;
            }
        return list;
    }();
    for (const QStringList& group : groups)
        if (group.contains(name)) return group;
    return {};
}

QString OptionValueText(const Options& options, const QString& name)
{
    const OptionDef* d = Options::definition(name);
    if (!d) return {};
    switch (d->kind) {
    case OptionKind::Check:
        return options.checked(name) ? QStringLiteral("on") : QStringLiteral("off");
    case OptionKind::Number:
        return Decimal(options.number(name));
    case OptionKind::Choice: {
        const QString text = options.choiceText(name);
        // Falls back to the stored index when choiceText is empty. That happens when nothing is
        // selected, when the index lies past the list, or when the entry text is itself empty, so
        // an unfilled run-time selector such as brand prints "-1".
        return text.isEmpty() ? QString::number(options.index(name)) : text;
    }
    case OptionKind::Text:
        return options.text(name);
    }
    // Reached only for a kind value outside the four enumerators, since every case returns.
    return {};
}

// Each definition is scored against the lower-cased name and bucketed in a QMap, whose ascending
// keys give the best matches first, in table order within a score. Containment in either direction
// caps the score at 1, so for "crf" the names enable_crf and crf_value score 1 instead of 7 and 6.
QStringList ClosestOptionNames(const QString& name, int count)
{
    QMap<int, QStringList> byDistance;
    const QString lower = name.toLower();
    for (const OptionDef& d : Options::definitions()) {
        const QString candidate = QLatin1String(d.name);
        int distance = EditDistance(lower, candidate.toLower());
        if (candidate.toLower().contains(lower) || lower.contains(candidate.toLower()))
            distance = std::min(distance, 1);
        byDistance[distance] << candidate;
    }
    QStringList closest;
    // Names are taken until count is reached, so a count of zero or less gives an empty list.
    for (const QStringList& names : std::as_const(byDistance))
        for (const QString& candidate : names)
            if (closest.size() < count) closest << candidate;
    return closest;
}

QString OptionTextProblem(const QString& name, const QString& value)
{
    // Only website is checked here; every other name passes with an empty result.
    if (name == QLatin1String("website")) return update::SiteAddressProblem(value);
    return {};
}

bool SetOptionFromText(Options& options, const QString& name, const QString& value,
                       QString* problem)
{
    // Stores the reason only when a problem pointer was passed, and always yields false.
    auto fail = [problem](const QString& reason) {
        if (problem) *problem = reason;
        return false;
    };
    const OptionDef* d = Options::definition(name);
    if (!d)
        return fail(QStringLiteral("no such option: %1 (closest: %2)")
                        .arg(name, ClosestOptionNames(name).join(QStringLiteral(", "))));
    switch (d->kind) {
    case OptionKind::Check: {
        // Trimmed and case-insensitive: " On " and "TRUE" turn on, "0" and "no" turn off, and
        // anything else, such as "2", fails.
        const QString word = value.trimmed().toLower();
        const bool on = word == QLatin1String("on") || word == QLatin1String("1") ||
                        word == QLatin1String("true") || word == QLatin1String("yes");
        const bool off = word == QLatin1String("off") || word == QLatin1String("0") ||
                         word == QLatin1String("false") || word == QLatin1String("no");
        if (!on && !off) return fail(QStringLiteral("%1 takes on or off").arg(name));
        const QStringList group = RadioGroupOf(name);
        // For a group member, off is refused with a pointer to the other members. On first
        // unchecks every other defined member, skipping undefined names because setChecked throws
        // for them, and only then checks this one.
        if (!group.isEmpty()) {
            if (off)
                return fail(QStringLiteral("%1 is one of %2: check another of them instead")
                                .arg(name, group.join(QStringLiteral(", "))));
            for (const QString& other : group)
                if (other != name && Options::definition(other)) options.setChecked(other, false);
        }
        options.setChecked(name, on);
        return true;
    }
    case OptionKind::Number: {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        // isfinite also stops NaN, which fails both comparisons and would pass the range test. The
        // range comes from the definition: vq refuses 50 here rather than letting setNumber clamp
        // it to 100.
        if (!ok || !std::isfinite(number) || number < d->min || number > d->max)
            return fail(QStringLiteral("%1 takes a number from %2 to %3")
                            .arg(name, Decimal(d->min), Decimal(d->max)));
        options.setNumber(name, number);
        return true;
    }
    case OptionKind::Choice: {
        const QStringList items = options.items(name);
        // Entry text is tried first, in any case, then a plain index. For ac (Mono, Stereo, 5.1),
        // "stereo" and "1" both give 1, while "3" fails.
        int index = options.indexOf(name, value.trimmed(), Qt::CaseInsensitive);
        if (index < 0) {
            bool ok = false;
            const int number = value.trimmed().toInt(&ok);
            if (ok && number >= 0 && number < items.size()) index = number;
        }
        if (index < 0) {
            if (items.isEmpty())
                return fail(QStringLiteral("%1 has no entries to choose from").arg(name));
            // The message lists at most 12 entries, adds "..." when more exist, and gives the last
            // valid index.
            QStringList shown = items.mid(0, 12);
            if (items.size() > shown.size()) shown << QStringLiteral("...");
            return fail(QStringLiteral("%1 takes one of: %2 (or an index from 0 to %3)")
                            .arg(name, shown.join(QStringLiteral(", ")))
                            .arg(items.size() - 1));
        }
        options.setIndex(name, index);
        return true;
    }
    case OptionKind::Text: {
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            return fail(QStringLiteral("%1 takes one line of text").arg(name));
        const QString unusable = OptionTextProblem(name, value);
        if (!unusable.isEmpty()) return fail(name + QStringLiteral(": ") + unusable);
        // customvf must also pass IsCustomFilterText, and its reason comes from
        // CustomFilterProblem.
        if (name == QLatin1String("customvf") && !IsCustomFilterText(value))
            return fail(CustomFilterProblem(value));
        // website is stored as update::EffectiveSite returns it; any other text is stored as
        // given.
        options.setText(name,
                        name == QLatin1String("website") ? update::EffectiveSite(value) : value);
        return true;
    }
    }
    // Only for a kind outside the enumerators: nothing was set and problem is left untouched.
    return false;
}

} // namespace kestrova
