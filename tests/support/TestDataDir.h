#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Copies a folder with everything below it; false when anything could not be copied.
bool copyTree(const QString& from, const QString& to);

// A fresh copy of the shipped Data/ tree (with its empty cache and originals folders) in a temporary folder
// that becomes the working folder for as long as the object lives.
class TestDataDir {
public:
    TestDataDir();
    // The same layout in a folder that outlives the object: laid out at its first use, taken as it
    // is after that, so a later process finds what an earlier one kept there (a benchmark's runs).
    explicit TestDataDir(const QString& keptFolder);
    ~TestDataDir();
    TestDataDir(const TestDataDir&) = delete;
    TestDataDir& operator=(const TestDataDir&) = delete;

    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    // Absolute path of a file below the working folder.
    QString file(const QString& relative) const { return m_path + QLatin1Char('/') + relative; }

    QByteArray read(const QString& relative) const;
    void write(const QString& relative, const QByteArray& bytes) const;

private:
    // Copies the shipped tree unless it is there already, makes the cache folders and enters the folder.
    void layOut();

    std::unique_ptr<QTemporaryDir> m_temporary; // none for a kept folder
    QString m_path;
    QString m_previous;
    bool m_valid = false;
};

// Finds a child by object name; stops the test run with the name when it is missing, so a failure
// says which widget was not there.
#include <QObject>
template <class T> T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s of the expected kind under %s", name, qPrintable(parent->objectName()));
    return found;
}

// What every file picker of the application is asked for: no sheet (Qt calls the flag deprecated).
#include <QFileDialog>
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
inline const QFileDialog::Options kNoSheet = QFileDialog::DontUseSheet;
QT_WARNING_POP
