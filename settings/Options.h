#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kestrova {

// The option controls of the program as state of the core. Every option is known by its
// control name (`savestatus`, `prioritybox1`, `corecount`, ...); widgets bind to it by
// that name and rules read it here, never from a widget.
enum class OptionKind {
    Check,  // a check box or radio button: bool
    Number, // a spin box: double, clamped to [min, max]
    Choice, // a selector: index into its items
    Text,   // an edit field or label
};

// Where a control sits: the option pages, the device panel, the preview window or the
// "Selection settings" view.
enum class OptionPanel { Global, Device, Preview, Selection };

struct OptionDef {
    const char* name;
    OptionKind kind;
    const char* caption;
    QVariant defaultValue;
    double min = 0;
    double max = 0;
    QStringList items = {}; // Choice only
    double step = 1;        // Number only: the step of the control's arrows
    OptionPanel panel = OptionPanel::Global;
};

class Options : public QObject {
    Q_OBJECT
public:
    explicit Options(QObject* parent = nullptr);

    static const QList<OptionDef>& definitions();
    static const OptionDef* definition(const QString& name);

    bool checked(const QString& name) const;
    void setChecked(const QString& name, bool on);

    double number(const QString& name) const;
    int integer(const QString& name) const { return int(number(name)); }
    void setNumber(const QString& name, double value); // clamped like a spin box

    int index(const QString& name) const;
    void setIndex(const QString& name, int index);
    QString choiceText(const QString& name) const;
    // The items of a selector; selectors filled at run time (such as `codec`) get theirs here.
    // New items leave nothing selected, without a change signal (as clearing a list does).
    QStringList items(const QString& name) const;
    void setItems(const QString& name, const QStringList& items);
    // Index of the first item equal to `text` (case as given), -1 when none.
    int indexOf(const QString& name, const QString& text,
                Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    QString text(const QString& name) const;
    void setText(const QString& name, const QString& value);

    // Every option back to its designed default.
    void resetToDefaults();

signals:
    void changed(const QString& name);
    void itemsChanged(const QString& name);

private:
    const OptionDef& require(const QString& name, OptionKind kind) const;
    void store(const QString& name, const QVariant& value);

    QHash<QString, QVariant> m_values;
    QHash<QString, QStringList> m_items; // run-time items of selectors
};

} // namespace kestrova
