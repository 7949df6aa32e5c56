#pragma once

#include <QObject>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The line of an editor that tells how far the connect that fills its list has come, with the
// Cancel that stops it and, once it is over, Refresh to fetch everything again. Both editors show
// one; the main window drives it, as it drives its own bar.
class LoadingRow : public QObject {
    Q_OBJECT
public:
    // `what` is "titles" or "accounts". The widgets are children of `window`.
    LoadingRow(QWidget* window, const QString& what, const QFont& font);

    // Filling in: "Loading titles: 3 of 300", Cancel offered, Refresh not.
    void showProgress(int done, int total);
    // Filling is over: `text` says how (empty: nothing to say), Refresh offered.
    void showEnded(const QString& text, bool ok);
    bool loading() const { return m_loading; }

    QHBoxLayout* layout = nullptr;
    QLabel* Loading_label = nullptr;
    QPushButton* CancelLoading_btn = nullptr;
    QPushButton* Refresh_btn = nullptr;

signals:
    void cancelRequested();
    void refreshRequested();

private:
    QString m_what;
    bool m_loading = false;
};
