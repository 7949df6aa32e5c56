#include "gui/ChangeIconWindow.h"

#include "core/BackgroundFetch.h"
#include "core/ConsoleWork.h"
#include "core/DataPaths.h"
#include "core/Discovery.h"
#include "core/Originals.h"
#include "core/PanelLoader.h"
#include "core/PictureStyle.h"
#include "core/Scratch.h"
#include "core/TitleRule.h"
#include "core/Update.h"
#include "gui/Assets.h"
#include "gui/ConfirmWindow.h"
#include "gui/EditorKeys.h"
#include "gui/EditorWidgets.h"
#include "gui/FileDrop.h"
#include "gui/FilePicker.h"
#include "gui/FocusFrame.h"
#include "gui/FolderActions.h"
#include "gui/FramingChoice.h"
#include "gui/LibraryMarks.h"
#include "gui/LibraryWork.h"
#include "gui/LoadingRow.h"
#include "gui/PanelPicture.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

const QString Ui_ChangeIconWindow::kWrapperOpen =
    QStringLiteral("<p align=\"center\" style=\" margin: 0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" "
                   "font-size:12pt; font-weight:600; font-style:italic; text-decoration: underline; color:#ffffff;\">");
const QString Ui_ChangeIconWindow::kWarningOpen =
    QStringLiteral("<p align='center' style='margin:0px; -qt-block-indent:0; text-indent:0px'><span "
                   "style='font-size:10pt; color:#ffaa00'>[Warning] : ");
const QString Ui_ChangeIconWindow::kErrorOpen =
    QStringLiteral("<p align=\"center\" style=\"margin: 0px; -qt-block-indent:0; text-indent:0px\"><span "
                   "style=\"font-size:10pt; color:#ff9c9c\">[Error] : ");
const QString Ui_ChangeIconWindow::kSuccessOpen =
    QStringLiteral("<p align=\"center\" style=\"margin: 0px; -qt-block-indent:0; text-indent:0px;\"><span "
                   "style=\"font-size:10pt; color:#55ff00;\">[Success] : Downloaded ");
const QString Ui_ChangeIconWindow::kDoneOpen =
    QStringLiteral("<p align=\"center\" style=\"margin: 0px; -qt-block-indent:0; text-indent:0px;\"><span "
                   "style=\"font-size:10pt; color:#55ff00;\">[Done] : ");
const QString Ui_ChangeIconWindow::kWarningClose = QStringLiteral("</span></p></body></html>");
const QString Ui_ChangeIconWindow::kEntryClose = QStringLiteral("</span></p>\n");

namespace {

QString tooltip(const QString& text)
{
    return QStringLiteral("<p style='color:Black'>") + text + QStringLiteral("</p>");
}

QString listEntry(int index, const QString& title)
{
    return QStringLiteral("        ") + QString::number(index + 1) + QStringLiteral(": ") + title;
}

// The title list: white on a dark field when closed, dark on white when open, readable on the
// stock backgrounds, on a chosen picture and in every state; the amber ring with the focus.
const QString kTitleListStyle = QStringLiteral(
    "QComboBox { color: rgb(255, 255, 255); background-color: rgb(12, 24, 52); border: 2px solid rgb(150, 170, 210);"
    " border-radius: 3px; padding: 2px 6px; }"
    "QComboBox:focus { border: 3px solid rgb(255, 200, 40); }"
    "QComboBox:disabled { color: rgb(170, 178, 195); border: 2px dashed rgb(110, 120, 140); }"
    "QComboBox QAbstractItemView { color: rgb(255, 255, 255); background-color: rgb(12, 24, 52);"
    " selection-color: rgb(255, 255, 255); selection-background-color: rgb(20, 70, 160); }");

// The search field beside the title list, in the list's colours.
const QString kSearchStyle = QStringLiteral(
    "QLineEdit { color: rgb(255, 255, 255); background-color: rgb(12, 24, 52); border: 2px solid rgb(150, 170, 210);"
    " border-radius: 3px; padding: 2px 6px; }"
    "QLineEdit:focus { border: 3px solid rgb(255, 200, 40); }");

// The icon size label's colours, readable on the backgrounds: exact, will be resized, refused.
const QString kSizeExact = QStringLiteral("#0aff14");
const QString kSizeResized = QStringLiteral("#ffb020");
const QString kSizeRefused = QStringLiteral("#ff9c9c");

} // namespace

namespace {
int g_backgroundDelay = 250;
} // namespace

void Ui_ChangeIconWindow::setBackgroundDelayForTesting(int ms)
{
    g_backgroundDelay = ms;
}

QString Ui_ChangeIconWindow::backgroundFor(int screenWidth)
{
    if (screenWidth <= 1366)
        return QStringLiteral("SDbg.@Marrowind");
    if (screenWidth <= 1920)
        return QStringLiteral("HDbg.@Marrowind");
    if (screenWidth <= 2048)
        return QStringLiteral("2kbg.@Marrowind");
    return QStringLiteral("4kbg.@Marrowind");
}

QString Ui_ChangeIconWindow::assetUrl(const QString& name) const
{
    return convert2Url(prefloc + name);
}

QString Ui_ChangeIconWindow::idAt(int index) const
{
    return imgs.at(index).chopped(4);
}

QString Ui_ChangeIconWindow::titleAt(int index) const
{
    const QString id = idAt(index);
    // A title still coming, or that couldn't come, is known by its ID alone.
    if (!Games.contains(id) && (m_waiting.contains(id) || m_failed.contains(id)))
        return id;
    // An icon beyond the table (a stale cache file) has no title of its own.
    return Games.value(id, TitleRule::fallbackTitle(id));
}

bool Ui_ChangeIconWindow::ready(int index) const
{
    const QString id = idAt(index);
    return !m_waiting.contains(id) && !m_failed.contains(id);
}

void Ui_ChangeIconWindow::setupUi(QWidget* ChangeIconWindow, const QString& ip, const QString& port,
                                  const QMap<QString, QString>& games, const QString& uFont, const QString& uIPath,
                                  const QString& uDPath, const QString& hb, const QStringList& external, int w, int h)
{
    Games = games;
    QDir cache(DataPaths::iconCacheDir());
    if (!cache.exists())
        throw OrvelleError(QStringLiteral("Couldn't list the icon cache %1").arg(DataPaths::iconCacheDir()));
    // Sorted by name: what an NTFS listing gives, whatever the file system here.
    for (const QString& name : cache.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.contains(QLatin1String("png")))
            imgs.append(name);
    }
    img_limit = imgs.size();
    img_counter = 0;
    if (imgs.isEmpty())
        throw OrvelleError(QStringLiteral("No game icon was cached, so there is nothing to show"));
    if (imgs.size() < Games.size())
        throw OrvelleError(
            QStringLiteral("The icon cache holds %1 icons for %2 titles").arg(imgs.size()).arg(Games.size()));
    for (int i = 0; i < Games.size(); ++i) {
        if (!Games.contains(idAt(i)))
            throw OrvelleError(QStringLiteral("No title is known for the cached icon %1").arg(imgs.at(i)));
    }
    build(ChangeIconWindow, ip, port, uFont, uIPath, uDPath, hb, external, w, h, Games.size());
}

void Ui_ChangeIconWindow::setupListed(QWidget* ChangeIconWindow, const QString& ip, const QString& port,
                                      const QStringList& ids, const QString& uFont, const QString& uIPath,
                                      const QString& uDPath, const QString& hb, const QStringList& external, int w,
                                      int h)
{
    if (ids.isEmpty())
        throw OrvelleError(QStringLiteral("No game icon was cached, so there is nothing to show"));
    imgs = listOrder(ids);
    m_waiting = QSet<QString>(ids.begin(), ids.end());
    img_limit = imgs.size();
    img_counter = 0;
    build(ChangeIconWindow, ip, port, uFont, uIPath, uDPath, hb, external, w, h, imgs.size());
    loadingRow->showProgress(0, imgs.size());
}

QStringList Ui_ChangeIconWindow::listOrder(const QStringList& ids)
{
    // The order the cache folder's listing gives once the icons are in: by file name, as on NTFS.
    QStringList names;
    for (const QString& id : ids)
        names.append(id + QStringLiteral(".png"));
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

void Ui_ChangeIconWindow::build(QWidget* ChangeIconWindow, const QString& ip, const QString& port, const QString& uFont,
                                const QString& uIPath, const QString& uDPath, const QString& hb,
                                const QStringList& external, int w, int h, int entries)
{
    window = ChangeIconWindow;
    IP = ip;
    Port = port;
    userFont = uFont;
    userIPath = uIPath;
    userDPath = uDPath;
    userHB = hb;
    exGames = external;
    screenWidth = w;
    screenHeight = h;
    ver = Update::get_update_version();
    CUSA_img = convert2Url(DataPaths::iconCacheDir());

    changeIconPath.clear();
    changeBgPath.clear();
    bgImageChanged = false;
    logging =
        kWrapperOpen + QStringLiteral("*Connected to PS4: ") + IP.toHtmlEscaped() + QStringLiteral("*") + kEntryClose;
    prefloc = DataPaths::setting_path() + QStringLiteral("/Data/Pref/");
    background = backgroundFor(w);

    // The background rule reaches every child widget, and each paints the picture: it must stay
    // decoded in the pixmap cache (a 4K background alone is 32 MiB) or every repaint decodes it again.
    QPixmapCache::setCacheLimit(qMax(QPixmapCache::cacheLimit(), 96 * 1024));

    ChangeIconWindow->setObjectName(QStringLiteral("ChangeIconWindow"));
    ChangeIconWindow->setMinimumSize(1300, 720);
    // Wide enough for every row's text (the top band and the list row hold the most) where the
    // screen allows; the minimum shows them clipped.
    QSize opening(1500, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        opening = opening.boundedTo(screen->availableGeometry().size());
    ChangeIconWindow->resize(opening);
    ChangeIconWindow->setWindowIcon(Assets::appIcon());
    ChangeIconWindow->setStyleSheet(PictureStyle::backgroundImage(assetUrl(background)));

    auto font = [this](int points, bool bold) {
        QFont f(userFont, points);
        if (bold)
            f.setWeight(75);
        return f;
    };
    const EditorWidgets make(ChangeIconWindow, font,
                             PictureStyle::borderImage(assetUrl(QStringLiteral("White.@Marrowind"))));

    auto* outer = new QVBoxLayout(ChangeIconWindow);
    outer->setContentsMargins(20, 8, 20, 8);
    outer->setSpacing(4);

    // Top band.
    Title_label = make.label("Title_label", 25, true, false, Qt::AlignCenter);
    homebrewLabel = make.label("homebrewLabel", 20, true, false, Qt::AlignRight | Qt::AlignVCenter);
    homebrewLabel->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(Title_label);
    top->addStretch(1);
    top->addWidget(homebrewLabel);
    outer->addLayout(top);
    whiteBg = make.whiteLine("whiteBg");
    outer->addWidget(whiteBg);

    // Left column: the icon and its buttons.
    Icon = make.panel("Icon");
    // Low enough that the framing row fits below it: the window doesn't grow for it.
    Icon->setMinimumSize(340, 320);
    Prev_btn = make.arrow("Prev_btn", Qt::LeftArrow);
    Next_btn = make.arrow("Next_btn", Qt::RightArrow);
    ChangeIcon_btn = make.button("ChangeIcon_btn", 13, true);
    DownloadIcon_btn = make.button("DownloadIcon_btn", 13, true);
    Submit_btn = make.button("Submit_btn", 17, true);
    Submit_btn->setFixedHeight(50);
    Submit_btn->setEnabled(false);
    Restore_btn = make.button("Restore_btn", 13, true);
    QVBoxLayout* left = EditorWidgets::pictureColumn(Icon, Prev_btn, Next_btn,
                                                     {ChangeIcon_btn, DownloadIcon_btn, Restore_btn}, Submit_btn);
    iconFraming = new FramingChoice(ChangeIconWindow, QStringLiteral("iconFraming"), QSize(512, 512), font(12, true));
    iconFraming->setArea(Icon);
    left->insertWidget(1, iconFraming->row);

    // Right column: what is known of the title shown.
    GameTitle = make.label("GameTitle", 22, true, true, Qt::AlignCenter);
    GameID_label = make.label("GameID_label", 15, true, true, Qt::AlignCenter);
    GameID = make.label("GameID", 16, true, false, Qt::AlignRight | Qt::AlignVCenter);
    // Titles and IDs come from the console: shown as they are, never taken as markup.
    GameTitle->setTextFormat(Qt::PlainText);
    // A long title is cut at its end to the label's width, never at both ends.
    GameTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    GameTitle->installEventFilter(this);
    GameID->setTextFormat(Qt::PlainText);
    Ex_In_label = make.label("Ex_In_label", 15, false, true, Qt::AlignCenter);
    Ex_In = make.label("Ex_In", 16, false, false, Qt::AlignRight | Qt::AlignVCenter);
    TotalGames_label = make.label("TotalGames_label", 15, false, true, Qt::AlignCenter);
    TotalGames = make.label("TotalGames", 16, false, false, Qt::AlignRight | Qt::AlignVCenter);
    IconSize_label = make.label("IconSize_label", 13, false, true, Qt::AlignCenter);
    IconSize = make.label("IconSize", 16, false, false, Qt::AlignRight | Qt::AlignVCenter);
    line = make.whiteLine("line");
    line_3 = make.whiteLine("line_3");
    line_4 = make.whiteLine("line_4");
    line_5 = make.whiteLine("line_5");
    QGridLayout* facts = EditorWidgets::factRows({{GameID_label, GameID, line},
                                                  {Ex_In_label, Ex_In, line_3},
                                                  {TotalGames_label, TotalGames, line_4},
                                                  {IconSize_label, IconSize, line_5}},
                                                 260);
    Select_btn = make.button("Select_btn", 20, false);
    GameTitles = new QComboBox(ChangeIconWindow);
    GameTitles->setObjectName(QStringLiteral("GameTitles"));
    GameTitles->setFont(font(15, false));
    GameTitles->setStyleSheet(kTitleListStyle);
    // The list's own item painter takes the combo box's white text onto its light popup; this one
    // paints the items in the popup's colours.
    GameTitles->setItemDelegate(new QStyledItemDelegate(GameTitles));
    QPalette popup = GameTitles->view()->palette();
    popup.setColor(QPalette::Base, QColor(12, 24, 52));
    popup.setColor(QPalette::Text, Qt::white);
    popup.setColor(QPalette::Highlight, QColor(20, 70, 160));
    popup.setColor(QPalette::HighlightedText, Qt::white);
    GameTitles->view()->setPalette(popup);
    GameTitles->setCursor(Qt::PointingHandCursor);
    TitleSearch = new QLineEdit(ChangeIconWindow);
    TitleSearch->setObjectName(QStringLiteral("TitleSearch"));
    TitleSearch->setFont(font(13, false));
    TitleSearch->setStyleSheet(kSearchStyle);
    TitleSearch->setClearButtonEnabled(true);
    auto* select = new QHBoxLayout;
    select->addWidget(Select_btn);
    select->addWidget(GameTitles, 2);
    select->addWidget(TitleSearch, 1);
    marks = new LibraryMarks(
        ChangeIconWindow, false, [this] { return titleIds(); }, this);
    select->addWidget(marks->changedOnly);
    bg_change_browse_btn = make.button("bg_change_browse_btn", 15, false);
    DownloadBg_btn = make.button("DownloadBg_btn", 15, false);
    DownloadBg_btn->setEnabled(false);
    auto* bgRow = new QHBoxLayout;
    bgRow->setContentsMargins(60, 0, 60, 0);
    bgRow->addWidget(bg_change_browse_btn);
    bgRow->addWidget(DownloadBg_btn);
    Logs = new QTextEdit(ChangeIconWindow);
    Logs->setObjectName(QStringLiteral("Logs"));
    Logs->setReadOnly(true);
    auto* right = new QVBoxLayout;
    right->addWidget(GameTitle);
    right->addLayout(facts);
    right->addLayout(select);
    right->addLayout(bgRow);
    bgFraming = new FramingChoice(ChangeIconWindow, QStringLiteral("bgFraming"), QSize(1920, 1080), font(12, true));
    bgFraming->setArea(ChangeIconWindow);
    auto* bgChoice = new QHBoxLayout;
    // Wider than the button above it: the four buttons keep their whole words.
    bgChoice->setContentsMargins(60, 0, 60, 0);
    bgChoice->addWidget(bgFraming->row);
    right->addLayout(bgChoice);
    right->addWidget(Logs, 1);
    loadingRow = new LoadingRow(ChangeIconWindow, QStringLiteral("titles"), font(12, true));
    right->addLayout(loadingRow->layout);

    outer->addLayout(EditorWidgets::columns(left, right), 1);

    // Bottom band.
    line_6 = make.whiteLine("line_6");
    outer->addWidget(line_6);
    Title_label_2 = make.link("Title_label_2");
    SupportMe = make.link("SupportMe");
    outer->addLayout(EditorWidgets::linkColumn(Title_label_2, SupportMe));

    iconPanel = new PanelPicture(Icon);
    if (ready(0))
        iconPanel->showFile(CUSA_img + imgs.first());
    else
        iconPanel->showNothing();
    m_bgLoader = new PanelLoader(this);
    connect(m_bgLoader, &PanelLoader::ready, this, &Ui_ChangeIconWindow::consoleBackgroundReady);
    connect(m_bgLoader, &PanelLoader::failed, this, [this](const QString& text) {
        appendLog(kErrorOpen + QStringLiteral("Couldn't show the console's background: ") + text.toHtmlEscaped() +
                  kWarningClose);
    });
    // A title passed by on the way to another is not fetched for.
    m_bgTimer = new QTimer(this);
    m_bgTimer->setSingleShot(true);
    m_bgTimer->setInterval(qMax(g_backgroundDelay, 0));
    connect(m_bgTimer, &QTimer::timeout, this, &Ui_ChangeIconWindow::fetchBackground);

    connect(Next_btn, &QToolButton::clicked, this, &Ui_ChangeIconWindow::Next);
    connect(Prev_btn, &QToolButton::clicked, this, &Ui_ChangeIconWindow::Prev);
    connect(Select_btn, &QPushButton::clicked, this, &Ui_ChangeIconWindow::Select);
    connect(ChangeIcon_btn, &QPushButton::clicked, this, &Ui_ChangeIconWindow::BrowseIcon);
    connect(DownloadIcon_btn, &QPushButton::clicked, this, &Ui_ChangeIconWindow::DownloadIcon);
    connect(Submit_btn, &QPushButton::clicked, this, &Ui_ChangeIconWindow::Resize_Upload);
    connect(bg_change_browse_btn, &QPushButton::clicked, this, &Ui_ChangeIconWindow::BrowseBg);
    connect(DownloadBg_btn, &QPushButton::clicked, this, &Ui_ChangeIconWindow::DownloadBackground);
    connect(Restore_btn, &QPushButton::clicked, this, &Ui_ChangeIconWindow::RestoreOriginal);
    connect(iconFraming, &FramingChoice::previewReady, this, &Ui_ChangeIconWindow::iconPreviewReady);
    connect(bgFraming, &FramingChoice::previewReady, this, &Ui_ChangeIconWindow::bgPreviewReady);
    // Said once per window, the first time a chosen picture turns out to have transparency.
    auto flattenedToldOnce = [this, told = std::make_shared<bool>(false)] {
        if (*told)
            return;
        *told = true;
        appendLog(kWarningOpen +
                  QStringLiteral("The picture has transparent parts: the console's pictures are opaque, so they are "
                                 "laid on black (Backdrop or Bars picks another colour)") +
                  kWarningClose);
    };
    connect(iconFraming, &FramingChoice::transparencyFound, this, flattenedToldOnce);
    connect(bgFraming, &FramingChoice::transparencyFound, this, flattenedToldOnce);
    ChangeIconWindow->installEventFilter(this);
    // A title chosen in the list is shown at once, as Select would show it.
    connect(GameTitles, QOverload<int>::of(&QComboBox::activated), this, &Ui_ChangeIconWindow::Select);
    connect(TitleSearch, &QLineEdit::textChanged, this, &Ui_ChangeIconWindow::filterTitles);
    acceptDrops();
    new EditorKeys(ChangeIconWindow, GameTitles, TitleSearch, [this] { Select(); });
    for (QWidget* w : QList<QWidget*>{Icon, Logs})
        FocusFrame::install(w);

    for (int i = 0; i < entries; ++i)
        GameTitles->addItem(QString());
    retranslateUi(ChangeIconWindow);
    GameTitles->setCurrentIndex(0);
    watchConsoleWork();
    showConsoleBackground();
    openLibrary();
    folderActions = new FolderActions(this);
}

QStringList Ui_ChangeIconWindow::titleIds() const
{
    QStringList ids;
    for (int i = 0; i < GameTitles->count(); ++i)
        ids.append(idAt(i));
    return ids;
}

void Ui_ChangeIconWindow::openLibrary()
{
    connect(marks, &LibraryMarks::changed, this, [this] {
        marks->markList(GameTitles, [this](int i) { return idAt(i); });
        filterTitles();
    });
    LibraryWork::Context c;
    c.editor = window;
    c.ip = IP;
    c.port = Port;
    c.ids = [this] { return titleIds(); };
    c.name = [this](const QString& id) { return Games.value(id); };
    c.exGames = exGames;
    c.marks = marks;
    c.ended = [this](const QStringList& restored) { titlesChanged(restored); };
    library = new LibraryWork(c, this);
    marks->refresh();
}

Ui_ChangeIconWindow::~Ui_ChangeIconWindow()
{
    if (m_bgFetch)
        ConsoleWork::instance().detach(m_bgFetch, Cancel::Now);
}

void Ui_ChangeIconWindow::watchConsoleWork()
{
    ConsoleWork& work = ConsoleWork::instance();
    const QString console = IP + QLatin1Char(':') + Port;
    // Work whose window closed before it ended: its news goes to the log panel, where the user looks.
    auto note = [this](const QString& text, bool ok) {
        appendLog((ok ? kWarningOpen : kErrorOpen) + text.toHtmlEscaped() + kWarningClose);
    };
    for (const ConsoleWork::Note& ended : work.takeNotes(console))
        note(ended.text, ended.ok);
    connect(&work, &ConsoleWork::unwatchedStatus, this, [note, console](const QString& on, const QString& text) {
        if (on == console)
            note(text, true);
    });
    connect(&work, &ConsoleWork::unwatchedEnded, this,
            [this, note, console, &work](const QString& on, const QString& text, bool ok) {
                if (on != console)
                    return;
                work.takeNotes(console);
                note(text, ok);
                showBackupState();
            });
}

void Ui_ChangeIconWindow::retranslateUi(QWidget* ChangeIconWindow)
{
    ChangeIconWindow->setWindowTitle(Update::windowTitle());
    Title_label->setText(QStringLiteral("Change Game Icon"));
    ChangeIcon_btn->setText(QStringLiteral("Change Icon..."));
    DownloadIcon_btn->setText(QStringLiteral("Download Icon..."));
    Restore_btn->setText(QStringLiteral("Restore original"));
    Submit_btn->setText(QStringLiteral("Resize && Upload"));
    GameID_label->setText(QStringLiteral("Game ID:"));
    Ex_In_label->setText(QStringLiteral("External / Internal"));
    TotalGames_label->setText(QStringLiteral("Total Games"));
    IconSize_label->setText(QStringLiteral("Min. Icon Size(512x512)"));
    IconSize->setText(QStringLiteral("Current Icon size(512x512)"));
    Select_btn->setText(QStringLiteral("Select"));
    bg_change_browse_btn->setText(QStringLiteral("Change Game Pic..."));
    DownloadBg_btn->setText(QStringLiteral("Download background\u2026"));
    Title_label_2->setText(Update::projectLinkHtml(QStringLiteral("Orvelle project"), QStringLiteral("#90f542")));
    SupportMe->setText(Update::projectLinkHtml(QStringLiteral("Support me (PayPal)"), QStringLiteral("#90f542")));
    Logs->setHtml(
        QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
            "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
            "p, li { white-space: pre-wrap; }\n"
            "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; "
            "font-weight:400; font-style:normal;\">\n"
            "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
            "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:12pt; "
            "font-weight:600; font-style:italic; text-decoration: underline; color:#ffffff;\">"
            "*Connected to PS4: ") +
        IP.toHtmlEscaped() +
        QStringLiteral("*</span></p>\n"
                       "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; "
                       "margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:12pt; "
                       "font-weight:600; font-style:italic; text-decoration: underline; color:#ffffff;\"><br "
                       "/></p></body></html>"));

    // The first title's values.
    if (userHB != QLatin1String("True"))
        homebrewLabel->setText(QStringLiteral("Homebrew icon: Turned off"));
    showFacts(0, 1);

    Next_btn->setShortcut(QKeySequence(Qt::Key_Right));
    Prev_btn->setShortcut(QKeySequence(Qt::Key_Left));
    for (int i = 0; i < GameTitles->count(); ++i)
        GameTitles->setItemText(i, entryAt(i));

    homebrewLabel->setToolTip(tooltip(
        QStringLiteral("Turned on = Homebrew will be visible and can be changed (turn it on/off from the settings)")));
    Prev_btn->setToolTip(tooltip(QStringLiteral("Previous Icon")));
    Next_btn->setToolTip(tooltip(QStringLiteral("Next Icon")));
    ChangeIcon_btn->setToolTip(tooltip(QStringLiteral("Pick an Icon for the game")));
    DownloadIcon_btn->setToolTip(tooltip(QStringLiteral("Grab the Icon from PS4 to your Computer")));
    Restore_btn->setToolTip(tooltip(QStringLiteral(
        "Put the console's own icon and pictures back, as they were before Orvelle first changed them")));
    Submit_btn->setToolTip(tooltip(QStringLiteral("Upload the Icon and Pic after you change at least one of them")));
    m_titleNote = tooltip(
        QStringLiteral("Some game titles are unknown because they're not legit (homebrews/PS2 converted games etc.)"));
    showTitle();
    Ex_In->setToolTip(tooltip(QStringLiteral("This is the location where the game is located on your PS4")));
    Select_btn->setToolTip(tooltip(QStringLiteral("Click this to select the game from the games list")));
    bg_change_browse_btn->setToolTip(tooltip(QStringLiteral("Pick a background to launch when the game starts")));
    DownloadBg_btn->setToolTip(
        tooltip(QStringLiteral("Save the background the console shows for this game to your Computer")));
    TitleSearch->setPlaceholderText(QStringLiteral("Search titles"));
    TitleSearch->setToolTip(tooltip(QStringLiteral(
        "Type part of a title's name or ID: the list, Next and Previous keep to the titles that match")));
    Submit_btn->setEnabled(false);
}

void Ui_ChangeIconWindow::UpdateInfo(bool CustomImgSelected)
{
    Submit_btn->setEnabled(false);
    // The title left's background goes; the one shown now comes from the cache or the console.
    const bool hadConsoleBg = !m_consoleBg.isNull();
    m_consoleBg = QImage();
    m_bgLoader->clear();
    m_bgTimer->stop();
    // Restyling the whole window costs: only when the console's background was on show.
    if (hadConsoleBg && !bgImageChanged) {
        window->setStyleSheet(PictureStyle::backgroundImage(assetUrl(background)));
        BackgroundChange();
        window->update();
    }
    showConsoleBackground();
    // The chosen icon was shown for the title that was on show; it is never sent for another.
    changeIconPath.clear();
    showConsoleIcon();
    showFacts(img_counter, CustomImgSelected ? GameTitles->currentIndex() + 1 : img_counter + 1);
    // The list names the title on show, however it was reached.
    if (img_counter < GameTitles->count())
        GameTitles->setCurrentIndex(img_counter);
}

void Ui_ChangeIconWindow::showTitle()
{
    const QFontMetrics metrics(GameTitle->font());
    const int room = GameTitle->contentsRect().width() - 2 * GameTitle->margin() - 8;
    const QString shown = metrics.elidedText(m_title, Qt::ElideRight, qMax(room, 0));
    GameTitle->setText(shown);
    GameTitle->setToolTip(shown == m_title ? m_titleNote : tooltip(m_title.toHtmlEscaped()));
}

bool Ui_ChangeIconWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GameTitle && event->type() == QEvent::Resize)
        showTitle();
    // A chosen picture, or the console's own, is drawn whole, scaled to the window and centred, as
    // the console shows it all.
    const QImage& behind = bgImageChanged ? bgPreview : m_consoleBg;
    if (watched == window && event->type() == QEvent::Paint && !behind.isNull()) {
        QPainter painter(window);
        painter.fillRect(window->rect(), Qt::black);
        const QSize shown = behind.size().scaled(window->size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRect(QPoint((window->width() - shown.width()) / 2, (window->height() - shown.height()) / 2), shown),
            behind);
    }
    // The console's background is made again at the window's new size.
    if (watched == window && event->type() == QEvent::Resize && !m_consoleBg.isNull())
        m_bgLoader->request(consoleBackgroundFile(idAt(img_counter)), window->size());
    return QObject::eventFilter(watched, event);
}

void Ui_ChangeIconWindow::showConsoleIcon()
{
    iconFraming->clear();
    iconPreview = QImage();
    if (!ready(img_counter)) {
        showPlaceholder();
        return;
    }
    iconPanel->showFile(CUSA_img + imgs.at(img_counter));
}

void Ui_ChangeIconWindow::showPlaceholder()
{
    // What the panel shows when there is no picture to show.
    iconPanel->showNothing();
}

void Ui_ChangeIconWindow::iconPreviewReady(const QImage& preview)
{
    // A chosen icon is shown as the run makes it: framed, flattened, in its square.
    if (changeIconPath.isEmpty())
        return;
    iconPreview = preview;
    iconPanel->showImage(preview, changeIconPath);
}

void Ui_ChangeIconWindow::bgPreviewReady(const QImage& preview)
{
    if (!bgImageChanged)
        return;
    bgPreview = preview;
    // The window draws the preview itself; the style sheet's picture would be drawn at its own size.
    window->setStyleSheet(QString());
    window->update();
}

bool Ui_ChangeIconWindow::pictureBehind() const
{
    return bgImageChanged || !m_consoleBg.isNull();
}

QString Ui_ChangeIconWindow::consoleBackgroundFile(const QString& id) const
{
    return BackgroundFetch::cachedFile(IP, Port, id);
}

std::optional<QStringList> Ui_ChangeIconWindow::listingFor(const QString& id) const
{
    const auto it = m_listings.constFind(id);
    if (it == m_listings.constEnd() || it->first != BackgroundFetch::folderOf(id, exGames))
        return std::nullopt;
    return it->second;
}

void Ui_ChangeIconWindow::noteListing(const QString& id, const QString& folder, const QStringList& lines)
{
    m_listings.insert(id, {folder, lines});
}

void Ui_ChangeIconWindow::showConsoleBackground()
{
    const QString id = idAt(img_counter);
    const QString file = consoleBackgroundFile(id);
    // A cached background the connect's listing no longer shows as it was is fetched again.
    const std::optional<QStringList> listing = listingFor(id);
    if (listing && QFile::exists(file) && !BackgroundFetch::cachedIsCurrent(IP, Port, id, *listing))
        QFile::remove(file);
    DownloadBg_btn->setEnabled(QFile::exists(file));
    if (QFile::exists(file))
        m_bgLoader->request(file, window->size());
    else if (!m_noBackground.contains(id) && g_backgroundDelay >= 0)
        m_bgTimer->start();
}

void Ui_ChangeIconWindow::fetchBackground()
{
    const QString id = idAt(img_counter);
    // A title still coming brings its folder's listing with it: fetched from that once it arrives.
    if (QFile::exists(consoleBackgroundFile(id)) || m_noBackground.contains(id) || m_waiting.contains(id))
        return;
    ConsoleWork& work = ConsoleWork::instance();
    // One at a time: one for a title left behind is cancelled, and this one asked for at its end.
    if (m_bgFetch) {
        if (m_bgFetch->titleId() != id)
            work.cancel(m_bgFetch, Cancel::Now);
        return;
    }
    ConsoleWork::Ticket ticket;
    // No ID: a read that holds no title back from a run, and is no work to wait for when quitting.
    ticket.console = IP + QLatin1Char(':') + Port;
    ticket.what = QStringLiteral("the fetch of the background of ") + id;
    auto* job = work.add(std::make_unique<BackgroundFetch>(IP, Port, id, exGames, listingFor(id)), ticket, this);
    m_bgFetch = job;
    connect(job, &Job::ended, this, [this, job] { backgroundFetched(job); });
    work.start(job);
}

void Ui_ChangeIconWindow::backgroundFetched(BackgroundFetch* job)
{
    m_bgFetch = nullptr;
    job->wait();
    const QString id = job->titleId();
    if (job->outcome() == Job::Outcome::Done && job->fetched().isEmpty()) {
        m_noBackground.append(id);
    } else if (job->outcome() == Job::Outcome::Failed) {
        // A console that can't be reached says so once, not at every title.
        const QString why = job->failure();
        if (!m_fetchFailures.contains(why)) {
            m_fetchFailures.append(why);
            appendLog(kErrorOpen +
                      QStringLiteral("Couldn't fetch the background of %1: %2").arg(id, why).toHtmlEscaped() +
                      kWarningClose);
        }
    }
    if (id == idAt(img_counter) && job->outcome() != Job::Outcome::Cancelled) {
        const QString file = consoleBackgroundFile(id);
        DownloadBg_btn->setEnabled(QFile::exists(file));
        if (QFile::exists(file))
            m_bgLoader->request(file, window->size());
    } else if (!m_bgTimer->isActive()) {
        fetchBackground(); // the title shown now
    }
}

void Ui_ChangeIconWindow::consoleBackgroundReady(const QImage& image)
{
    m_consoleBg = image;
    if (bgImageChanged)
        return; // kept for when the chosen picture goes
    window->setStyleSheet(QString());
    BackgroundChange();
    window->update();
}

void Ui_ChangeIconWindow::DownloadBackground()
{
    const QString id = idAt(img_counter);
    const QString source = consoleBackgroundFile(id);
    const QString path =
        FilePicker::saveFile(QStringLiteral("Where to Download?"),
                             QDir(userDPath).filePath(id + QStringLiteral("-bg.png")), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    const QString title = titleAt(img_counter);
    try {
        Scratch::copyFile(source, path);
    } catch (const OrvelleError& e) {
        appendLog(kErrorOpen +
                  QStringLiteral("Couldn't save the background of %1: %2").arg(title, e.text()).toHtmlEscaped() +
                  kWarningClose);
        return;
    }
    appendLog(kSuccessOpen + title.toHtmlEscaped() + QStringLiteral(" background saved as ") + path.toHtmlEscaped() +
              kEntryClose);
}

void Ui_ChangeIconWindow::showFacts(int index, int position)
{
    const QString id = idAt(index);
    m_title = titleAt(index);
    showTitle();
    GameID->setText(id);
    TotalGames->setText(QString::number(position) + QStringLiteral("/") + QString::number(GameTitles->count()));
    // With the switch off the label keeps its "Turned off" text.
    if (userHB == QLatin1String("True"))
        homebrewLabel->setText(id.contains(QLatin1String("CUSA")) ? QStringLiteral("Homebrew icon: No")
                                                                  : QStringLiteral("Homebrew icon: Yes"));
    Ex_In->setText(exGames.contains(id) ? QStringLiteral("External") : QStringLiteral("Internal"));
    showBackupState();
}

void Ui_ChangeIconWindow::showBackupState()
{
    // A title not in the cache yet can't be changed, saved or restored: its buttons wait for it.
    const bool cached = ready(img_counter);
    for (QWidget* w : QList<QWidget*>{ChangeIcon_btn, DownloadIcon_btn, bg_change_browse_btn})
        w->setEnabled(cached);
    Restore_btn->setEnabled(cached && Originals::hasBackup(idAt(img_counter)));
}

void Ui_ChangeIconWindow::Next()
{
    const int next = listedAfter(img_counter, 1);
    if (next >= 0)
        goTo(next, false);
}

void Ui_ChangeIconWindow::Prev()
{
    const int previous = listedAfter(img_counter, -1);
    if (previous >= 0)
        goTo(previous, false);
}

void Ui_ChangeIconWindow::goTo(int index, bool fromList)
{
    // The title on show keeps what was chosen for it, and the title shown next gets back its own.
    if (index == img_counter) {
        showFacts(img_counter, img_counter + 1);
        return;
    }
    keepChoice();
    backgroundImage2Original();
    img_counter = index;
    UpdateInfo(fromList);
    takeBackChoice();
}

void Ui_ChangeIconWindow::keepChoice()
{
    // A title still coming has nothing on show: what was kept for it stays kept.
    if (!ready(img_counter))
        return;
    const QString id = idAt(img_counter);
    Choice c;
    if (!changeIconPath.isEmpty())
        c = {changeIconPath, m_iconSize, iconFraming->framing(), {}, {}, {}};
    if (bgImageChanged && !changeBgPath.isEmpty()) {
        c.bg = changeBgPath;
        c.bgSize = m_bgSize;
        c.bgFraming = bgFraming->framing();
    }
    if (c.icon.isEmpty() && c.bg.isEmpty())
        m_choices.remove(id);
    else
        m_choices.insert(id, c);
}

void Ui_ChangeIconWindow::takeBackChoice()
{
    if (!ready(img_counter))
        return;
    const Choice c = m_choices.take(idAt(img_counter));
    if (!c.bg.isEmpty()) {
        showBackground(c.bg, c.bgSize);
        bgFraming->setFraming(c.bgFraming);
        Submit_btn->setEnabled(true);
    }
    if (!c.icon.isEmpty()) {
        changeIconPath = c.icon;
        showIconSize(c.iconSize);
        showChosenIcon(c.icon, c.iconSize);
        iconFraming->setFraming(c.iconFraming);
        Submit_btn->setEnabled(true);
    }
}

bool Ui_ChangeIconWindow::listed(int index) const
{
    if (marks && !marks->passes(idAt(index)))
        return false;
    const QString text = TitleSearch ? TitleSearch->text().trimmed() : QString();
    return text.isEmpty() || titleAt(index).contains(text, Qt::CaseInsensitive) ||
           idAt(index).contains(text, Qt::CaseInsensitive);
}

int Ui_ChangeIconWindow::listedAfter(int index, int step) const
{
    for (int i = index + step; i >= 0 && i < img_limit; i += step) {
        if (listed(i))
            return i;
    }
    return -1;
}

void Ui_ChangeIconWindow::filterTitles()
{
    auto* view = qobject_cast<QListView*>(GameTitles->view());
    auto* entries = qobject_cast<QStandardItemModel*>(GameTitles->model());
    int first = -1;
    for (int i = 0; i < GameTitles->count(); ++i) {
        const bool shown = listed(i);
        // Hidden from the open list, and skipped by the arrow keys and the wheel on the closed one.
        if (view)
            view->setRowHidden(i, !shown);
        if (entries)
            entries->item(i)->setEnabled(shown);
        if (shown && first < 0)
            first = i;
    }
    // The list names the title on show while it matches, else the first title that does, so
    // Select (or Return) goes to it; nothing changes on show until then.
    const bool onShow = img_counter < GameTitles->count() && listed(img_counter);
    if (onShow || first < 0)
        GameTitles->setCurrentIndex(qMin(img_counter, GameTitles->count() - 1));
    else
        GameTitles->setCurrentIndex(first);
    TitleSearch->setStyleSheet(first < 0 ? kSearchStyle + QStringLiteral("QLineEdit { color: rgb(255, 156, 156); }")
                                         : kSearchStyle);
}

void Ui_ChangeIconWindow::acceptDrops()
{
    // The icon panel and its button take an icon; anywhere else on the window a background picture,
    // the window being where it is shown.
    const auto icon = [this](const QString& path) { takeIcon(path); };
    FileDrop::install(Icon, ChangeIcon_btn, icon);
    FileDrop::install(ChangeIcon_btn, ChangeIcon_btn, icon);
    const auto background = [this](const QString& path) { takeBackground(path); };
    FileDrop::install(window, bg_change_browse_btn, background, {Icon, ChangeIcon_btn});
}

void Ui_ChangeIconWindow::Select()
{
    if (GameTitles->currentIndex() >= 0)
        goTo(GameTitles->currentIndex(), true);
}

void Ui_ChangeIconWindow::backgroundImage2Original()
{
    bgImageChanged = false;
    bgFraming->clear();
    bgPreview = QImage();
    ChangeIconSizeLabel();
    BackgroundChange();
    // The console's own background, when it is known, is back behind the window. The stock one is
    // set only when it isn't already: restyling the whole window costs at every title.
    const QString stock = PictureStyle::backgroundImage(assetUrl(background));
    if (m_consoleBg.isNull() && window->styleSheet() != stock)
        window->setStyleSheet(stock);
    window->update();
}

void Ui_ChangeIconWindow::BackgroundChange()
{
    // On a chosen picture every text gets the black backing, so it stays readable whatever the
    // picture holds.
    const QString black =
        pictureBehind() ? PictureStyle::backgroundImage(assetUrl(QStringLiteral("Black.@Marrowind"))) : QString();
    const QString style = pictureBehind() ? black + QStringLiteral(" color:white") : QStringLiteral("color:white");
    const QList<QWidget*> texts{
        Ex_In_label, Title_label, Title_label_2, GameID_label, homebrewLabel, IconSize_label, TotalGames_label,
        GameTitle,   GameID,      TotalGames,    Logs,         Ex_In,         IconSize,       SupportMe};
    for (QWidget* w : texts)
        w->setStyleSheet(style);
    const QString backing =
        pictureBehind() ? QStringLiteral("QPushButton, QToolButton { ") + black + QStringLiteral(" }") : QString();
    const QList<QWidget*> buttons{ChangeIcon_btn, Next_btn,         Prev_btn,    Select_btn,
                                  Submit_btn,     DownloadIcon_btn, Restore_btn, bg_change_browse_btn,
                                  DownloadBg_btn};
    for (QWidget* w : buttons)
        w->setStyleSheet(EditorWidgets::buttonStyle() + backing);
    iconFraming->setBacking(backing);
    bgFraming->setBacking(backing);
    GameTitles->setStyleSheet(kTitleListStyle);
}

void Ui_ChangeIconWindow::appendLog(const QString& entry)
{
    logging += entry;
    UpdateLogs();
}

void Ui_ChangeIconWindow::noteSkipped(const QStringList& skipped)
{
    if (skipped.isEmpty())
        return;
    for (const QString& note : skipped)
        logging += kWarningOpen + QString(QStringLiteral("Skipped ") + note).toHtmlEscaped() + kWarningClose;
    UpdateLogs();
}

void Ui_ChangeIconWindow::UpdateLogs()
{
    Logs->setHtml(kWrapperOpen + logging + kEntryClose);
    Logs->moveCursor(QTextCursor::End);
    Logs->ensureCursorVisible();
}

bool Ui_ChangeIconWindow::measure(const QString& path, QSize& size)
{
    try {
        size = ImageLib::size(path);
    } catch (const OrvelleError& e) {
        // Nothing is put on show: the earlier choice, if any, stays.
        appendLog(kErrorOpen + e.text().toHtmlEscaped() + kWarningClose);
        return false;
    }
    return true;
}

void Ui_ChangeIconWindow::BrowseIcon()
{
    const QString path =
        FilePicker::openFile(QStringLiteral("Choose the icon to upload"), userIPath, ImageLib::pickerFilter());
    if (!path.isEmpty())
        takeIcon(path);
}

void Ui_ChangeIconWindow::takeIcon(const QString& path)
{
    if (!ready(img_counter))
        return;
    QSize size;
    if (!measure(path, size))
        return;
    Submit_btn->setEnabled(true);
    changeIconPath = path;
    classifyIcon(size);
    // A refused icon is never shown as if chosen: the console's icon stays on show.
    if (changeIconPath.isEmpty()) {
        showConsoleIcon();
        return;
    }
    showChosenIcon(path, size);
}

void Ui_ChangeIconWindow::showChosenIcon(const QString& path, const QSize& size)
{
    m_iconSize = size;
    // One of the icon's shape is resized whole, as the panel shows it; another shape is shown as its
    // framing makes it, once its preview is ready.
    iconPreview = QImage();
    // Drawn once the preview, made as the run makes it, is ready.
    iconPanel->awaitImage(path);
    iconFraming->choose(path, size);
}

void Ui_ChangeIconWindow::CheckImg(const QString& path)
{
    classifyIcon(ImageLib::size(path));
}

void Ui_ChangeIconWindow::classifyIcon(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    const QString color = showIconSize(size);
    QString warning;
    if (color == kSizeResized) {
        warning = QStringLiteral("Image will be resized (Too large)");
    } else if (color == kSizeRefused) {
        warning = QStringLiteral("Image cannot be used nor resized (Too Small): it is %1x%2, at least 512x512 is "
                                 "needed")
                      .arg(w)
                      .arg(h);
    }
    if (color == kSizeRefused) {
        Submit_btn->setEnabled(false);
        // A too-small icon is never sent, even if a background enables the button later.
        changeIconPath.clear();
    }
    if (!warning.isEmpty())
        appendLog(kWarningOpen + warning + kWarningClose);
}

QString Ui_ChangeIconWindow::showIconSize(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    const QString color = w == 512 && h == 512 ? kSizeExact : w >= 512 && h >= 512 ? kSizeResized : kSizeRefused;
    ChangeIconSizeLabel(color + QStringLiteral(";"),
                        pictureBehind() ? assetUrl(QStringLiteral("Black.@Marrowind")) : QString(),
                        QStringLiteral("(%1, %2)").arg(w).arg(h));
    return color;
}

void Ui_ChangeIconWindow::ChangeIconSizeLabel(const QString& color, const QString& bg_image, const QString& size)
{
    IconSize->setText(QStringLiteral("Current Icon size") + size);
    const QString style = QStringLiteral("color:") + color;
    IconSize->setStyleSheet(bg_image.isEmpty() ? style
                                               : PictureStyle::backgroundImage(bg_image) + QStringLiteral(" ") + style);
}

void Ui_ChangeIconWindow::BrowseBg()
{
    const QString path = FilePicker::openFile(QStringLiteral("Choose a picture to open when game launches"), userIPath,
                                              ImageLib::pickerFilter());
    if (!path.isEmpty())
        takeBackground(path);
}

void Ui_ChangeIconWindow::takeBackground(const QString& path)
{
    if (!ready(img_counter))
        return;
    QSize size;
    if (!measure(path, size))
        return;
    // Anything larger is resized down to 1920x1080 like any other, up to what a picture may declare.
    const int most = ImageLib::kMaxSide;
    const bool wide = size.width() >= 1920 && size.width() <= most;
    const bool high = size.height() >= 1080 && size.height() <= most;
    if (!wide || !high) {
        appendLog(kErrorOpen +
                  QStringLiteral("Image %1 is too small or too large: the picture is %2x%3; backgrounds from 1920x1080 "
                                 "up to %4x%4 are accepted")
                      .arg(wide ? QStringLiteral("height") : QStringLiteral("width"))
                      .arg(size.width())
                      .arg(size.height())
                      .arg(most) +
                  kWarningClose);
        return;
    }
    Submit_btn->setEnabled(true);
    showBackground(path, size);
}

void Ui_ChangeIconWindow::showBackground(const QString& path, const QSize& size)
{
    changeBgPath = path;
    m_bgSize = size;
    bgImageChanged = true;
    BackgroundChange();
    // Shown once its preview, framed to 1920x1080 and scaled to the window, is ready.
    bgPreview = QImage();
    bgFraming->choose(path, size);
}

void Ui_ChangeIconWindow::DownloadIcon()
{
    const QString path =
        FilePicker::saveFile(QStringLiteral("Where to Download?"), QDir(userDPath).filePath(QStringLiteral("Icon.png")),
                             QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    const QString title = titleAt(img_counter);
    QString failure;
    try {
        Scratch::copyFile(CUSA_img + imgs.at(img_counter), path);
    } catch (const OrvelleError& e) {
        failure = e.text();
    }
    // The entry says where the icon went: the picker's folder may not be the one the user expects.
    if (failure.isEmpty())
        appendLog(kSuccessOpen + title.toHtmlEscaped() + QStringLiteral(" Icon saved as ") + path.toHtmlEscaped() +
                  kEntryClose);
    else
        appendLog(QStringLiteral("Error while Downloading ") + title.toHtmlEscaped() + QStringLiteral(" ") +
                  failure.toHtmlEscaped() + QStringLiteral(" | "));
}

void Ui_ChangeIconWindow::Resize_Upload()
{
    if (!bgImageChanged)
        changeBgPath.clear();
    Submit_btn->setEnabled(false);
    openConfirm(changeIconPath, changeBgPath, false);
}

void Ui_ChangeIconWindow::RestoreOriginal()
{
    openConfirm(QString(), QString(), true);
}

void Ui_ChangeIconWindow::openConfirm(const QString& iconPath, const QString& bgPath, bool restore)
{
    if (Ui_ConfirmWindow::raiseIfRunning(confirm))
        return;
    const QString id = idAt(img_counter);
    // Modal, and over the editor: the title it was opened for stays the one shown.
    auto* widget = new QWidget;
    widget->setWindowModality(Qt::ApplicationModal);
    auto* form = new Ui_ConfirmWindow(widget);
    form->setupUi(widget, iconPath, IP, Port, id, Ui_ConfirmWindow::IconMode, exGames, QString(), bgPath, restore);
    form->setSubjectName(Games.value(id));
    if (!restore) {
        form->iconFraming = iconFraming->framing();
        form->bgFraming = bgFraming->framing();
    }
    widget->move(window->frameGeometry().center() - widget->rect().center());
    connect(form, &Ui_ConfirmWindow::runEnded, this, &Ui_ChangeIconWindow::confirmRunEnded);
    confirm.show(widget, form);
}

void Ui_ChangeIconWindow::forgetConsoleFiles(const QString& id, bool background)
{
    // What the console shows as the title's background may have changed: fetched again when shown.
    if (background) {
        QFile::remove(consoleBackgroundFile(id));
        m_noBackground.removeAll(id);
    }
    // The connect's listing of the title no longer says what its folder holds.
    m_listings.remove(id);
}

void Ui_ChangeIconWindow::titlesChanged(const QStringList& ids)
{
    for (const QString& id : ids)
        forgetConsoleFiles(id, true);
    // The title on show as the console has it now, unless a choice of the user's is on show.
    if (ids.contains(idAt(img_counter)) && changeIconPath.isEmpty() && !bgImageChanged) {
        backgroundImage2Original();
        UpdateInfo();
    }
    if (marks)
        marks->refresh();
    showBackupState();
}

void Ui_ChangeIconWindow::confirmRunEnded()
{
    const auto* form = confirm.form<Ui_ConfirmWindow>();
    if (!form)
        return;
    logRunEnd(form->endingLine(), form->succeeded());
    const QString id = form->Current_CUSA;
    const bool shown = id == idAt(img_counter);
    forgetConsoleFiles(id, form->restoreMode || !form->changeBgPath.isEmpty());
    // The title shown is back as the console had it: show it afresh, with the restored icon
    // from the cache, as a navigation to it would.
    if (form->restoreMode && shown) {
        backgroundImage2Original();
        UpdateInfo();
    } else if (!form->restoreMode && shown && !form->succeeded()) {
        // What was chosen stays chosen and on show: Resize & Upload sends it again.
        Submit_btn->setEnabled(!changeIconPath.isEmpty() || bgImageChanged);
    }
    showBackupState();
    marks->refresh();
}

void Ui_ChangeIconWindow::logRunEnd(const QString& line, bool ok)
{
    appendLog((ok ? kDoneOpen : kErrorOpen) + line.toHtmlEscaped() + kWarningClose);
}

QString Ui_ChangeIconWindow::entryAt(int index) const
{
    const QString id = idAt(index);
    if (m_waiting.contains(id))
        return listEntry(index, id + QStringLiteral(" (loading\u2026)"));
    if (m_failed.contains(id))
        return listEntry(index, id + QStringLiteral(" (couldn't be cached)"));
    return listEntry(index, titleAt(index));
}

void Ui_ChangeIconWindow::titleArrived(const QString& id, const QString& title)
{
    const int index = imgs.indexOf(id + QStringLiteral(".png"));
    if (index < 0 || !m_waiting.remove(id))
        return;
    Games.insert(id, title);
    entryChanged(index);
}

void Ui_ChangeIconWindow::titleFailed(const QString& id, const QString& reason)
{
    const int index = imgs.indexOf(id + QStringLiteral(".png"));
    if (index < 0 || !m_waiting.remove(id))
        return;
    m_failed.insert(id, reason);
    noteSkipped({Discovery::shownName(id) + QStringLiteral(": ") + reason});
    entryChanged(index);
}

void Ui_ChangeIconWindow::titleDropped(const QString& id, const QString& reason)
{
    if (!reason.isEmpty())
        noteSkipped({Discovery::shownName(id) + QStringLiteral(": ") + reason});
    const int index = imgs.indexOf(id + QStringLiteral(".png"));
    if (index < 0 || !m_waiting.contains(id))
        return;
    // The last entry stays, marked: the list is never empty while the window shows.
    if (imgs.size() == 1) {
        m_waiting.remove(id);
        m_failed.insert(id, reason.isEmpty() ? QStringLiteral("its folder lists no icon0.png") : reason);
        entryChanged(index);
        return;
    }
    // A folder without an icon is no title the editor can show: it leaves the list.
    m_waiting.remove(id);
    imgs.removeAt(index);
    img_limit = imgs.size();
    const bool wasOnShow = index == img_counter;
    if (index < img_counter || img_counter >= imgs.size())
        --img_counter;
    GameTitles->blockSignals(true);
    GameTitles->removeItem(index);
    for (int i = index; i < GameTitles->count(); ++i)
        GameTitles->setItemText(i, entryAt(i));
    GameTitles->blockSignals(false);
    if (wasOnShow) {
        UpdateInfo();
        takeBackChoice();
    } else
        showFacts(img_counter, img_counter + 1);
    if (!TitleSearch->text().trimmed().isEmpty())
        filterTitles();
}

void Ui_ChangeIconWindow::entryChanged(int index)
{
    GameTitles->setItemText(index, entryAt(index));
    if (index == img_counter) {
        // The title on show arrived (or won't): the panel shows it as it is now.
        if (changeIconPath.isEmpty())
            showConsoleIcon();
        if (!bgImageChanged)
            showConsoleBackground();
        showFacts(img_counter, img_counter + 1);
        takeBackChoice();
    }
    if (!TitleSearch->text().trimmed().isEmpty())
        filterTitles();
}

void Ui_ChangeIconWindow::relist(const QStringList& ids, const QStringList& external)
{
    const QString onShow = idAt(img_counter);
    keepChoice();
    backgroundImage2Original();
    changeIconPath.clear();
    Submit_btn->setEnabled(false);
    imgs = listOrder(ids);
    if (imgs.isEmpty())
        imgs = QStringList{onShow + QStringLiteral(".png")};
    img_limit = imgs.size();
    exGames = external;
    Games.clear();
    m_failed.clear();
    m_listings.clear();
    m_waiting = QSet<QString>(ids.begin(), ids.end());
    img_counter = qMax(0, imgs.indexOf(onShow + QStringLiteral(".png")));
    GameTitles->blockSignals(true);
    GameTitles->clear();
    for (int i = 0; i < imgs.size(); ++i)
        GameTitles->addItem(entryAt(i));
    GameTitles->setCurrentIndex(img_counter);
    GameTitles->blockSignals(false);
    UpdateInfo();
    takeBackChoice();
    if (!TitleSearch->text().trimmed().isEmpty())
        filterTitles();
    // The list was made anew: its marks too.
    marks->refresh();
    loadingRow->showProgress(0, int(ids.size()));
}

void Ui_ChangeIconWindow::loadingEnded(const QString& text, bool ok)
{
    // What never came is marked as such; Refresh fetches it again.
    const QStringList left(m_waiting.begin(), m_waiting.end());
    for (const QString& id : left) {
        m_waiting.remove(id);
        m_failed.insert(id, QStringLiteral("not loaded"));
        const int index = imgs.indexOf(id + QStringLiteral(".png"));
        if (index >= 0)
            entryChanged(index);
    }
    if (!text.isEmpty())
        appendLog((ok ? kWarningOpen : kErrorOpen) + text.toHtmlEscaped() + kWarningClose);
    loadingRow->showEnded(text, ok);
}

bool Ui_ChangeIconWindow::anyArrived() const
{
    return Games.size() > 0;
}
