#include "gui/PanelPicture.h"

#include "core/Log.h"
#include "core/PanelLoader.h"
#include "platform/OrvelleError.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsView>
#include <QPainter>

PanelPicture::PanelPicture(QGraphicsView* panel, ImageLib::Accept accept)
    : QObject(panel), m_panel(panel), m_viewport(panel->viewport()), m_accept(accept), m_loader(new PanelLoader(this))
{
    // The panel paints no background of its own: beside the picture shows what the window draws
    // there, as it does around the panel.
    panel->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    // The viewport's own resize: the panel's comes before its viewport takes the new size.
    m_viewport->installEventFilter(this);
    connect(m_loader, &PanelLoader::ready, this, [this](const QImage& image) {
        m_image = image;
        draw();
        emit shown();
    });
    connect(m_loader, &PanelLoader::failed, this, [this](const QString& text) {
        // The header passed but the pixels didn't (a file cut short, or changed since).
        logIt(QStringLiteral("Not showing a picture: ") + text, QStringLiteral("Warning"));
    });
}

void PanelPicture::showFile(const QString& path)
{
    showNothing();
    // Header only, here: whether it is a picture at all, and of a size that may be decoded.
    try {
        ImageLib::size(path, m_accept);
    } catch (const OrvelleError& e) {
        if (QFileInfo(path).size() > 0)
            logIt(QStringLiteral("Not showing a picture: ") + e.text(), QStringLiteral("Warning"));
        return;
    }
    m_path = path;
    m_loading = true;
    m_loader->request(path, m_viewport->size(), m_accept);
}

void PanelPicture::awaitImage(const QString& madeFrom)
{
    showNothing();
    m_path = madeFrom;
}

void PanelPicture::showImage(const QImage& image, const QString& madeFrom)
{
    m_loader->clear();
    m_loading = false;
    if (!madeFrom.isEmpty())
        m_path = madeFrom;
    m_image = image;
    draw();
    emit shown();
}

void PanelPicture::showNothing()
{
    m_loader->clear();
    m_loading = false;
    m_path.clear();
    m_image = QImage();
    draw();
}

void PanelPicture::draw()
{
    m_shown = QPixmap();
    m_viewport->update();
}

bool PanelPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        if (m_loading)
            m_loader->request(m_path, m_viewport->size(), m_accept);
        draw();
    }
    if (watched == m_viewport && event->type() == QEvent::Paint) {
        // Drawn here, not by the view's scene: the picture alone, centred, never larger than the panel.
        const QSize area = m_viewport->size();
        if (!m_image.isNull() && !area.isEmpty()) {
            const QSize size = PanelLoader::fitted(m_image.size(), area).boundedTo(m_image.size());
            if (m_shown.size() != size)
                m_shown = QPixmap::fromImage(
                    size == m_image.size() ? m_image
                                           : m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            QPainter painter(m_viewport);
            painter.drawPixmap((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, m_shown);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}
