#pragma once

#include <optional>

#include "core/Framing.h"
#include "gui/WindowSlot.h"

#include <QHash>
#include <QSet>

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class BackgroundFetch;
class FolderActions;
class FramingChoice;
class PanelLoader;
class PanelPicture;
class LoadingRow;
class LibraryMarks;
class LibraryWork;
class QComboBox;
class QFrame;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
#include <QSize>
class QTextEdit;
class QTimer;
class QToolButton;
class QWidget;

// The game icon editor: browse the cached titles, choose a new icon and background picture, save
// a cached icon to the PC, and hand the choices to the confirm dialog.
class Ui_ChangeIconWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A background fetch under way is cancelled; it ends on its own.
    ~Ui_ChangeIconWindow() override;

    // Throws OrvelleError when the icon cache can't back the title table (the caller reports it).
    void setupUi(QWidget* ChangeIconWindow, const QString& IP, const QString& Port, const QMap<QString, QString>& Games,
                 const QString& uFont, const QString& uIPath, const QString& uDPath, const QString& userHB,
                 const QStringList& exGames, int w, int h);
    // Opens on the titles discovery listed, before they are cached: each shows its ID and no
    // picture, its editing buttons waiting, until titleArrived() (or titleFailed()) says more.
    void setupListed(QWidget* ChangeIconWindow, const QString& IP, const QString& Port, const QStringList& ids,
                     const QString& uFont, const QString& uIPath, const QString& uDPath, const QString& userHB,
                     const QStringList& exGames, int w, int h);
    void retranslateUi(QWidget* ChangeIconWindow);

    // The connect that fills the list: a title is cached, can't be, or is no title to show (its
    // folder lists no icon0.png: it leaves the list, with `reason` in the log when there is one).
    void titleArrived(const QString& id, const QString& title);
    void titleFailed(const QString& id, const QString& reason);
    void titleDropped(const QString& id, const QString& reason);
    // The listing of a title's console folder, as the connect got it: its background is fetched
    // from it without listing the folder again, until a run changes the title.
    void noteListing(const QString& id, const QString& folder, const QStringList& lines);
    // Work other than this editor's confirm dialog (Restore all, a folder of pictures) changed
    // these titles on the console: their cached backgrounds and the connect's listings no longer
    // hold, and the title on show is shown afresh from the cache the work updated.
    void titlesChanged(const QStringList& ids);
    // A Refresh listed the titles afresh: every one waits again; the title on show stays if listed.
    void relist(const QStringList& ids, const QStringList& external);
    // The connect is over; `text` (if any) goes to the log. Titles that never came are marked.
    void loadingEnded(const QString& text, bool ok);
    bool anyArrived() const;
    // Whether the title at a list position is in the cache (editing it is possible).
    bool ready(int index) const;

    void UpdateInfo(bool CustomImgSelected = false);
    void Next();
    void Prev();
    void Select();
    void backgroundImage2Original();
    void BackgroundChange();

    void BrowseIcon();
    void CheckImg(const QString& path);
    void ChangeIconSizeLabel(const QString& color = QStringLiteral("white"), const QString& bg_image = QString(),
                             const QString& size = QStringLiteral("(512, 512)"));
    void BrowseBg();
    void DownloadIcon();
    // Saves the shown title's current background, as fetched from the console, to the PC.
    void DownloadBackground();
    void UpdateLogs();
    void Resize_Upload();
    // Opens the confirm dialog to send the shown title's kept originals back to the console.
    void RestoreOriginal();

    // Adds an orange "[Warning] : Skipped <ID>: <reason>" entry to the log panel for each title
    // that caching left out ("<ID>: <reason>" each, shown as text).
    void noteSkipped(const QStringList& skipped);

    // How long a title is on show before its background is fetched: a title passed by on the way
    // to another is not fetched for. Tests set it; a negative delay fetches nothing by itself.
    static void setBackgroundDelayForTesting(int ms);

    // The stock background for a screen width.
    static QString backgroundFor(int screenWidth);
    // The display title of the cached icon at a list position.
    QString titleAt(int index) const;
    QString idAt(int index) const;

    // The log panel's fixed pieces of markup.
    static const QString kWrapperOpen;
    static const QString kWarningOpen;
    static const QString kErrorOpen;
    static const QString kSuccessOpen;
    // A run that ended well.
    static const QString kDoneOpen;
    static const QString kWarningClose;
    static const QString kEntryClose;

    double ver = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    QString userFont, userIPath, userDPath, userHB;
    QString IP, Port;
    QMap<QString, QString> Games;
    QStringList exGames;
    QString CUSA_img;
    QStringList imgs;
    int img_limit = 0;
    int img_counter = 0;
    QString changeIconPath;
    QString changeBgPath;
    QString logging;
    QString prefloc;
    QString background;
    bool bgImageChanged = false;

    QWidget* window = nullptr;
    QLabel* Title_label = nullptr;
    QLabel* homebrewLabel = nullptr;
    QFrame* whiteBg = nullptr;
    QFrame* line = nullptr;
    QFrame* line_3 = nullptr;
    QFrame* line_4 = nullptr;
    QFrame* line_5 = nullptr;
    QFrame* line_6 = nullptr;
    QGraphicsView* Icon = nullptr;
    QToolButton* Prev_btn = nullptr;
    QToolButton* Next_btn = nullptr;
    QPushButton* ChangeIcon_btn = nullptr;
    QPushButton* DownloadIcon_btn = nullptr;
    QPushButton* Submit_btn = nullptr;
    QPushButton* Restore_btn = nullptr;
    QLabel* GameTitle = nullptr;
    QLabel* GameID_label = nullptr;
    QLabel* GameID = nullptr;
    QLabel* Ex_In_label = nullptr;
    QLabel* Ex_In = nullptr;
    QLabel* TotalGames_label = nullptr;
    QLabel* TotalGames = nullptr;
    QLabel* IconSize_label = nullptr;
    QLabel* IconSize = nullptr;
    QPushButton* Select_btn = nullptr;
    QComboBox* GameTitles = nullptr;
    // Narrows the title list to the titles whose name or ID holds its text.
    QLineEdit* TitleSearch = nullptr;
    QPushButton* bg_change_browse_btn = nullptr;
    QPushButton* DownloadBg_btn = nullptr;
    QTextEdit* Logs = nullptr;
    QLabel* Title_label_2 = nullptr;
    QLabel* SupportMe = nullptr;

    // How far the connect that fills the list has come; Cancel and Refresh.
    LoadingRow* loadingRow = nullptr;

    // The confirm dialog opened last: its widget (`windo`) and its form (`ui`), kept together.
    WindowSlot confirm;
    // Apply a folder of pictures, save all icons as a folder: the Library menu's entries.
    FolderActions* folderActions = nullptr;

    // Which titles Orvelle changed or backed up (the list's marks, "Changed only"), and the
    // Library menu's restore-all and back-up-all.
    LibraryMarks* marks = nullptr;
    LibraryWork* library = nullptr;

    // How the chosen icon fills its square and the chosen picture its 16:9, with their previews.
    FramingChoice* iconFraming = nullptr;
    FramingChoice* bgFraming = nullptr;
    // What the icon panel shows of a chosen icon whose shape differs (empty otherwise), and the
    // chosen picture framed to 1920x1080 at the window's size, drawn whole behind the window.
    QImage iconPreview;
    QImage bgPreview;
    // What the icon panel draws: the console's icon, or the chosen one as the run makes it.
    PanelPicture* iconPanel = nullptr;
    // The shown title's background as the console has it, at the window's size; null until fetched
    // and while a chosen picture is on show.
    QImage consoleBackground() const { return m_consoleBg; }

private:
    void build(QWidget* ChangeIconWindow, const QString& IP, const QString& Port, const QString& uFont,
               const QString& uIPath, const QString& uDPath, const QString& userHB, const QStringList& exGames, int w,
               int h, int entries);
    // The list's order of title IDs: "<ID>.png" each, once.
    static QStringList listOrder(const QStringList& ids);
    // The list's text for a position: its title, or its ID marked while it waits or failed.
    QString entryAt(int index) const;
    // A title's state changed: its entry, and the panel when it is on show.
    void entryChanged(int index);
    // What the icon panel shows while a title has no picture to show.
    void showPlaceholder();
    // Titles listed but not cached yet, and those that couldn't be (with why).
    QSet<QString> m_waiting;
    QHash<QString, QString> m_failed;

    // Reads a chosen picture's size; false when it can't be read (logged).
    bool measure(const QString& path, QSize& size);
    // What Change Icon and Change Game Pic do with the file the picker returned; a picture
    // dropped on the icon or on the window goes the same way.
    void takeIcon(const QString& path);
    void takeBackground(const QString& path);
    // Drops of a picture file on the icon (an icon) and elsewhere on the window (a background).
    void acceptDrops();
    // Whether the title at a list position matches the search text (every title while it is empty).
    bool listed(int index) const;
    // The next title that matches, `step` being 1 or -1; -1 when there is none that way.
    int listedAfter(int index, int step) const;
    // Hides the entries that don't match the search text and picks the one the list names.
    void filterTitles();
    void classifyIcon(const QSize& size);
    // The size label for a chosen icon of that size; returns the colour of its class.
    QString showIconSize(const QSize& size);
    // A chosen icon, or an accepted background, put on show.
    void showChosenIcon(const QString& path, const QSize& size);
    void showBackground(const QString& path, const QSize& size);
    // Shows the title at `index` (`fromList`: reached through the title list). What was chosen for
    // the title left is kept for it, and what was kept for the title reached is back on show.
    void goTo(int index, bool fromList);
    void keepChoice();
    void takeBackChoice();
    // Title, ID, "position/total", homebrew state and storage of the cached icon at `index`.
    void showFacts(int index, int position);
    void appendLog(const QString& entry);
    // Restore is offered only while the shown title has originals kept.
    void showBackupState();
    void openConfirm(const QString& iconPath, const QString& bgPath, bool restore);
    // After a run: the kept originals, and after a restore the cached icon, may have changed.
    void confirmRunEnded();
    // What work no window watched did or ended with on this console: said in the log panel.
    void watchConsoleWork();
    // The title on show, cut at its end to the label's width; the whole title is the tooltip then.
    void showTitle();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The console's icon of the title shown, in the icon panel.
    void showConsoleIcon();
    void iconPreviewReady(const QImage& preview);
    void bgPreviewReady(const QImage& preview);
    // Whether a picture (chosen, or the console's background) is drawn behind the window.
    bool pictureBehind() const;
    // The shown title's console background: from the cache, else fetched once the title has been
    // shown a moment (one fetch at a time; one for a title left meanwhile is cancelled).
    void showConsoleBackground();
    void fetchBackground();
    void backgroundFetched(BackgroundFetch* job);
    void consoleBackgroundReady(const QImage& image);
    QString consoleBackgroundFile(const QString& id) const;
    // One line in the log for each run's end: done, stopped or failed, and where.
    void logRunEnd(const QString& line, bool ok);

    // The IDs of the title list, in its order.
    QStringList titleIds() const;
    // The list's marks and the Library menu's entries.
    void openLibrary();

    QString m_title;
    QString m_titleNote;
    // A title's chosen icon and accepted background, kept while another title is on show.
    struct Choice {
        QString icon;
        QSize iconSize;
        Framing iconFraming;
        QString bg;
        QSize bgSize;
        Framing bgFraming;
    };
    QHash<QString, Choice> m_choices;
    QSize m_iconSize;
    QSize m_bgSize;
    QImage m_consoleBg;
    PanelLoader* m_bgLoader = nullptr;
    QTimer* m_bgTimer = nullptr;
    BackgroundFetch* m_bgFetch = nullptr;
    // Titles whose folder holds no background, and fetch failures said already (said once each).
    QStringList m_noBackground;
    QStringList m_fetchFailures;
    // The connect's listing of each title folder, by title ID: the folder, then its lines.
    // Work changed the title on the console: its connect listing (and, with `background`, its
    // cached background) no longer holds.
    void forgetConsoleFiles(const QString& id, bool background);
    QHash<QString, QPair<QString, QStringList>> m_listings;
    // The shown title's folder listing, when the connect's is at hand and of the folder a fetch reads.
    std::optional<QStringList> listingFor(const QString& id) const;
    QString assetUrl(const QString& name) const;
};
