/*
 * Sorts the editor's IDs into two sets, read from the kept records (Originals): changed and not
 * restored, or else only backed up. refresh() rebuilds both sets and emits changed(); every other
 * method reads the sets, so the marks stay as they were at the last refresh(). The constructor
 * builds the "Changed only" box and the mark label as children of the editor, and toggling the box
 * emits the same changed(). Both icons are painted from one dot: a filled amber dot for changed, a
 * green ring for backed up.
 */
#include "gui/LibraryMarks.h"

#include "core/Originals.h"
#include "gui/FocusFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

QIcon dot(const QColor& fill, const QColor& ring)
{
    // Drawn at 14×14 with the 10×10 circle inset by 2 px, so the 2 px pen, centred on the outline,
    // stays inside the pixmap's edge.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2, 2, 10, 10));
    return QIcon(pixmap);
}

} // namespace

// The IDs are kept as a function, so each refresh() sees the editor's current list. Both sets stay
// empty until the first refresh().
LibraryMarks::LibraryMarks(QWidget* editor, bool accounts, std::function<QStringList()> ids, QObject* parent)
    : QObject(parent), m_accounts(accounts), m_ids(std::move(ids))
{
    changedOnly = new QCheckBox(QStringLiteral("Changed only"), editor);
    changedOnly->setObjectName(QStringLiteral("ChangedOnly_box"));
    changedOnly->setStyleSheet(QStringLiteral("QCheckBox { color: rgb(255, 255, 255); font-size: 12pt; }"));
    // The amber frame every control wears with the focus.
    FocusFrame::install(changedOnly);
    changedOnly->setToolTip(QStringLiteral("<p style='color:Black'>Show only the %1 whose pictures Orvelle changed "
                                           "on the console and hasn't restored</p>")
                                .arg(accounts ? QStringLiteral("accounts") : QStringLiteral("titles")));
    mark = new QLabel(editor);
    mark->setObjectName(QStringLiteral("LibraryMark_label"));
    mark->setStyleSheet(QStringLiteral("color: rgb(255, 200, 40); font-size: 11pt;"));
    // Toggling the filter reuses changed(), so the editor filters again on the same signal that it
    // uses for new marks.
    connect(changedOnly, &QCheckBox::toggled, this, &LibraryMarks::changed);
}

void LibraryMarks::refresh()
{
    m_changed.clear();
    m_backedUp.clear();
    for (const QString& id : m_ids()) {
        // The else keeps the two sets apart: a changed ID that also has a backup is marked only as
        // changed.
        if (Originals::isChanged(id))
            m_changed.insert(id);
        else if (Originals::hasBackup(id))
            m_backedUp.insert(id);
    }
    emit changed();
}

QStringList LibraryMarks::changedIds() const
{
    QStringList ids;
    // Walks the editor's IDs rather than the set. The result comes in the editor's order, and IDs
    // the editor no longer lists drop out.
    for (const QString& id : m_ids()) {
        if (m_changed.contains(id))
            ids.append(id);
    }
    return ids;
}

bool LibraryMarks::passes(const QString& id) const
{
    return !changedOnly->isChecked() || m_changed.contains(id);
}

QString LibraryMarks::markText(const QString& id) const
{
    if (m_changed.contains(id))
        return QStringLiteral("Changed by Orvelle, not restored");
    if (m_backedUp.contains(id))
        return QStringLiteral("Originals backed up");
    return QString();
}

void LibraryMarks::markList(QComboBox* list, const std::function<QString(int)>& idAt) const
{
    const QIcon changedMark = changedIcon();
    const QIcon keptMark = backedUpIcon();
    for (int i = 0; i < list->count(); ++i) {
        const QString id = idAt(i);
        const bool isChangedId = m_changed.contains(id);
        // Changed wins over backed up. An ID with neither mark gets an empty icon, which replaces
        // any icon from an earlier call.
        list->setItemIcon(i, isChangedId ? changedMark : m_backedUp.contains(id) ? keptMark : QIcon());
        const QString text = markText(id);
        // An empty mark stores an empty QVariant, so an earlier tooltip and description don't stay
        // on an entry that lost its mark.
        list->setItemData(i, text.isEmpty() ? QVariant() : QVariant(text), Qt::ToolTipRole);
        list->setItemData(i, text.isEmpty() ? QVariant() : QVariant(text), Qt::AccessibleDescriptionRole);
    }
}

void LibraryMarks::showMark(const QString& id) const
{
    const QString text = markText(id);
    mark->setText(text);
    // Amber for changed, green otherwise. When the text is empty, the colour doesn't show.
    mark->setStyleSheet(m_changed.contains(id) ? QStringLiteral("color: rgb(255, 200, 40); font-size: 11pt;")
                                               : QStringLiteral("color: rgb(140, 230, 140); font-size: 11pt;"));
}

QIcon LibraryMarks::changedIcon()
{
    return dot(QColor(255, 170, 0), QColor(255, 255, 255));
}

QIcon LibraryMarks::backedUpIcon()
{
    return dot(Qt::transparent, QColor(90, 210, 90));
}
