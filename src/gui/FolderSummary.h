#pragma once

#include "core/FolderRun.h"
#include "core/Framing.h"
#include "core/PictureFolder.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class FramePreview;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

// What a folder of pictures would change, before anything is sent: the titles it matched, each
// with previews of its icon and background as the console would get them (Fill unless changed),
// the files that matched nothing and the pictures refused, with why. Apply is the one confirm; the
// run that follows (FolderRun) shows its progress, Cancel, and each title's result here.
class FolderSummary : public QWidget {
    Q_OBJECT
public:
    struct Context {
        QString ip, port;
        QStringList exGames;
        QMap<QString, QString> names; // title ID to display title
    };
    enum Column { TitleColumn, IconColumn, IconFramingColumn, BackgroundColumn, BackgroundFramingColumn, ResultColumn };
    enum Role { Icon = 0, Background = 1 };

    FolderSummary(const PictureFolder::Survey& survey, const Context& context, QWidget* parent = nullptr);
    // A run still going is left to ConsoleWork, asked to stop after the title under way.
    ~FolderSummary() override;

    // The titles as they will be sent: a picture refused since (it couldn't be decoded) is gone.
    const QList<PictureFolder::Title>& titles() const { return m_titles; }
    Framing framing(int row, Role role) const;
    // The preview of a row's picture, once made (null before, and for no picture).
    QImage preview(int row, Role role) const { return m_previews[role].value(row); }
    bool running() const { return !m_run.isNull() && !m_ended; }
    bool ended() const { return m_ended; }
    QList<FolderRun::Result> results() const { return m_results; }

    // Apply: the one confirm.
    void apply();
    // Cancel: before Apply it closes; during the run it stops after the title under way.
    void cancel();

    QLabel* Folder_label = nullptr;
    QTableWidget* Titles = nullptr;
    QListWidget* Unmatched = nullptr;
    QListWidget* Refused = nullptr;
    QLabel* Progress_label = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* Apply_btn = nullptr;
    QPushButton* Cancel_btn = nullptr;

signals:
    // Every preview asked so far was made or refused.
    void previewsDone();
    // The run ended; results() holds each title's.
    void runEnded();

private:
    void fillRow(int row);
    QComboBox* framingBox(int row, Role role);
    void queuePreview(int row, Role role);
    void nextPreview(Role role);
    void previewReady(Role role, const QImage& image);
    void previewFailed(Role role, const QString& text);
    QString pathOf(int row, Role role) const;
    void refuse(const QString& path, const QString& reason);
    void titleStarted(int index, int total, const QString& id);
    void titleEnded(int index, const FolderRun::Result& result);
    void runFinished();

    QString m_folder;
    Context m_context;
    QList<PictureFolder::Title> m_titles;
    QList<std::array<Framing, 2>> m_framings;
    std::array<FramePreview*, 2> m_preview{};
    std::array<QList<int>, 2> m_queue;
    std::array<int, 2> m_current{{-1, -1}};
    std::array<QMap<int, QImage>, 2> m_previews;
    QList<int> m_runRows; // the table row of each item of the run
    QPointer<FolderRun> m_run;
    bool m_ended = false;
    QList<FolderRun::Result> m_results;
};
