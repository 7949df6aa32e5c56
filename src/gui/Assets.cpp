#include "gui/Assets.h"

#include "core/DataPaths.h"

#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace {

// An icon from an image file that is decoded when a pixmap of it is first asked for, not when the
// icon is made: a window gets its icon at start-up, but only a platform that shows window icons
// asks for the pixmaps (the decode was a twentieth of the start-up's work).
class AssetIconEngine : public QIconEngine {
public:
    explicit AssetIconEngine(const QString& path) : m_path(path) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const QSize own = ownSize();
        return own.isEmpty() ? QSize() : own.scaled(size.boundedTo(own), Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QImage& image = decoded();
        if (image.isNull())
            return QPixmap();
        QPixmap pixmap = QPixmap::fromImage(image);
        const QSize wanted = actualSize(size, mode, state);
        return wanted == image.size() ? pixmap : pixmap.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    void virtual_hook(int id, void* data) override
    {
        if (id == QIconEngine::AvailableSizesHook) {
            const QSize own = ownSize();
            static_cast<QIconEngine::AvailableSizesArgument*>(data)->sizes =
                own.isEmpty() ? QList<QSize>() : QList<QSize>{own};
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

    QIconEngine* clone() const override { return new AssetIconEngine(*this); }
    QString key() const override { return QStringLiteral("AssetIconEngine"); }

private:
    QSize ownSize()
    {
        if (!m_size.isValid() && m_image.isNull())
            m_size = Assets::reader(m_path)->size();
        return m_image.isNull() ? m_size : m_image.size();
    }

    const QImage& decoded()
    {
        if (m_image.isNull() && !m_failed) {
            m_image = Assets::reader(m_path)->read();
            m_failed = m_image.isNull();
        }
        return m_image;
    }

    QString m_path;
    QSize m_size;
    QImage m_image;
    bool m_failed = false;
};

} // namespace

namespace Assets {

std::unique_ptr<QImageReader> reader(const QString& path)
{
    auto r = std::make_unique<QImageReader>(path);
    r->setDecideFormatFromContent(true);
    return r;
}

QIcon appIcon()
{
    // Every window shows the same icon: one engine per data folder, so it is decoded once.
    static QString cachedPath;
    static QIcon cached;
    const QString path = DataPaths::asset(QStringLiteral("ic1"));
    if (path != cachedPath) {
        cached = QFile::exists(path) ? QIcon(new AssetIconEngine(path)) : QIcon();
        cachedPath = path;
    }
    return cached;
}

} // namespace Assets
