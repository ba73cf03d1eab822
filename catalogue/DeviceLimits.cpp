#include "catalogue/DeviceLimits.h"

namespace kestrova {

bool CodecLimits::matches(const QString& deviceBrand, const QString& deviceModel) const
{
    if (brand != QLatin1String("*") && brand != deviceBrand) return false;
    if (model.endsWith(QLatin1Char('*'))) return deviceModel.startsWith(model.chopped(1));
    return model == deviceModel;
}

DeviceLimits::DeviceLimits(const QString& text, QStringList* errors)
{
    int number = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        ++number;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        CodecLimits limits;
        bool ok = f.size() == 5 && !f[0].isEmpty() && !f[1].isEmpty();
        if (ok) {
            limits.brand = f[0];
            limits.model = f[1];
            if (f[2] != QLatin1String("-")) limits.h264Level = f[2].toDouble(&ok);
        }
        if (ok && f[3] == QLatin1String("none")) {
            limits.mpeg4 = CodecLimits::Mpeg4::None;
        } else if (ok && f[3] != QLatin1String("-")) {
            const QStringList box = f[3].split(QLatin1Char('x'));
            bool width = false, height = false;
            if (box.size() == 2) {
                limits.mpeg4Width = box[0].toInt(&width);
                limits.mpeg4Height = box[1].toInt(&height);
            }
            ok = width && height && limits.mpeg4Width > 0 && limits.mpeg4Height > 0;
            limits.mpeg4 = CodecLimits::Mpeg4::Box;
        }
        if (ok && f[4] != QLatin1String("-")) limits.mpeg4Rate = f[4].toInt(&ok);
        if (!ok) {
            if (errors) *errors << QStringLiteral("line %1: %2").arg(number).arg(line);
            continue;
        }
        if (limits.model.endsWith(QLatin1Char('*')))
            m_byPrefix << m_families.size();
        else
            m_byModel.insert(limits.model, m_families.size());
        m_families << limits;
    }
}

const DeviceLimits& DeviceLimits::builtin()
{
    static const DeviceLimits limits(QString::fromUtf8(DeviceLimitsData));
    return limits;
}

const CodecLimits* DeviceLimits::find(const QString& brand, const QString& model) const
{
    // The first line of the file that matches.
    qsizetype first = -1;
    const auto consider = [&](qsizetype index) {
        if ((first < 0 || index < first) && m_families[index].matches(brand, model)) first = index;
    };
    for (auto it = m_byModel.constFind(model); it != m_byModel.cend() && it.key() == model; ++it)
        consider(it.value());
    for (const qsizetype index : m_byPrefix)
        consider(index);
    return first < 0 ? nullptr : &m_families[first];
}

} // namespace kestrova
