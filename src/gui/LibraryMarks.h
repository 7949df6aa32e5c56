#pragma once

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QWidget;

// Which titles or accounts of the console Orvelle changed and hasn't put back, and which have
// their originals backed up, read from the kept records (Originals); marks for an editor's list
// or for the one ID on show, and the "Changed only" filter.
class LibraryMarks : public QObject {
    Q_OBJECT
public:
    // `ids`: the IDs the editor lists, asked again at each refresh(). `accounts` words the texts.
    LibraryMarks(QWidget* editor, bool accounts, std::function<QStringList()> ids, QObject* parent = nullptr);

    // "Changed only" ("ChangedOnly_box"), for the editor to place by its list.
    QCheckBox* changedOnly = nullptr;
    // The mark of the ID on show ("LibraryMark_label"), for an editor without a list.
    QLabel* mark = nullptr;

    // Reads the records again (after a run, a restore or a back-up) and says changed().
    void refresh();
    bool isChanged(const QString& id) const { return m_changed.contains(id); }
    bool isBackedUp(const QString& id) const { return m_backedUp.contains(id); }
    // The IDs changed, in the editor's order.
    QStringList changedIds() const;
    // Whether the filter lets the ID through: every ID while "Changed only" is off.
    bool passes(const QString& id) const;
    // "Changed by Orvelle, not restored", "Originals backed up", or empty.
    QString markText(const QString& id) const;
    // Entry i of `list` is the ID idAt(i): each gets its mark as its icon and tooltip.
    void markList(QComboBox* list, const std::function<QString(int)>& idAt) const;
    // The mark label shows the ID's mark.
    void showMark(const QString& id) const;

    static QIcon changedIcon();
    static QIcon backedUpIcon();

signals:
    // The marks or the filter changed: the editor marks its list and filters it again.
    void changed();

private:
    bool m_accounts;
    std::function<QStringList()> m_ids;
    QSet<QString> m_changed;
    QSet<QString> m_backedUp;
};
