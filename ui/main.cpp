// brevinor [VOLUME...]: the desktop program. Images or devices named on the command line
// are offered first in the drive list, the first of them selected, and the fixed drives
// follow; each NTFS partition of a whole disk or disk image is an entry of its own.
//
// brevinor --bench-scan VOLUME runs the window's "Scan Drive" on VOLUME once, prints the
// rows listed and the time the scan took, and exits: a way to time the window's scan
// against the command-line tool's. Its boxes go to the standard error instead of the screen.
// brevinor --bench-sort COUNT times sorting COUNT made-up rows by name and by location.
// brevinor --bench-rows VOLUME NAME LOCATION scans VOLUME as --bench-scan does, then times
// sorting the rows by name and by location, a name search for NAME and a location search
// for LOCATION, and prints the peak memory.
// brevinor --bench-log COUNT times adding COUNT lines to the event log.
// brevinor --bench-recover VOLUME FOLDER scans VOLUME, selects every row and recovers them
// all into FOLDER through "Recover the Selected Files", and prints the time the recovery took.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTableView>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/VolumeSelection.h"
#include "ui/ResultModel.h"

#include "ui/FileDetailsForm.h"
#include "ui/MainForm.h"

namespace {

class PrintedBoxes final : public brevinor::ui::MessageBoxService {
public:
    void Show(QWidget*, brevinor::BoxKind, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    }
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
};

// Shows the window, its boxes printed, with volume chosen in the drive box.
void ShowWithVolume(TMainForm& mainForm, PrintedBoxes& boxes, const QString& volume) {
    mainForm.SetMessageBoxService(&boxes);
    mainForm.show();
    QApplication::processEvents();
    mainForm.DriveComboBox->setCurrentIndex(mainForm.DriveComboBox->findData(volume));
}

int BenchScan(const QString& volume) {
    TMainForm mainForm(QStringList{volume});
    PrintedBoxes boxes;
    ShowWithVolume(mainForm, boxes, volume);
    const auto start = std::chrono::steady_clock::now();
    mainForm.ScanBtnClick();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("rows %zu records %d seconds %.3f\n", mainForm.Rows().Size(), mainForm.Geometry.RecordCount,
                took.count());
    return mainForm.Rows().Empty() ? 1 : 0;
}

int BenchRecover(const QString& volume, const QString& folder) {
    TMainForm mainForm(QStringList{volume});
    PrintedBoxes boxes;
    mainForm.FolderDialogPrompt = [&] { return folder; };
    ShowWithVolume(mainForm, boxes, volume);
    mainForm.ScanBtnClick();
    mainForm.FoundFilesStringGrid->selectAll();
    const auto start = std::chrono::steady_clock::now();
    mainForm.RecoverBtnClick();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("rows %zu seconds %.3f\n", mainForm.Rows().Size(), took.count());
    return 0;
}

long MemoryKb(const char* field);

// The process's CPU time so far (user and system, every thread), in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The wall and CPU seconds that work takes, as "W seconds (C CPU)".
template <typename Work>
std::string SecondsOf(Work&& work) {
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f seconds (%.3f CPU)", wall.count(), CpuSeconds() - cpuStart);
    return text;
}

// The window's scan of VOLUME, then its sorts and both searches over the rows, each timed.
int BenchRows(const QString& volume, const QString& name, const QString& location) {
    TMainForm mainForm(QStringList{volume});
    PrintedBoxes boxes;
    ShowWithVolume(mainForm, boxes, volume);
    const std::string scan = SecondsOf([&] { mainForm.ScanBtnClick(); });
    const long rowsKb = MemoryKb("VmRSS:");
    std::printf("rows %zu scan %s, memory with the rows %ld KB\n", mainForm.Rows().Size(), scan.c_str(), rowsKb);
    for (int column : {1, 0}) {
        const std::string took = SecondsOf([&] { mainForm.SortStringGrid(column); });
        std::printf("sort by %s %s\n", column == 1 ? "name" : "location", took.c_str());
    }
    mainForm.ScannedFiles_FileNameEdit->setText(name);
    for (int round = 0; round < 2; ++round) {
        const std::string took = SecondsOf([&] { mainForm.ScannedFiles_FileNameSearchBtnClick(); });
        std::printf("search name %s %s, row %d\n", round == 0 ? "first" : "again", took.c_str(),
                    mainForm.FoundFilesStringGrid->currentIndex().row());
    }
    mainForm.ScannedFiles_OffsetEdit->setText(location);
    const std::string byLocation = SecondsOf([&] { mainForm.ScannedFiles_OffsetSearchBtnClick(); });
    std::printf("search location %s, row %d\n", byLocation.c_str(), mainForm.FoundFilesStringGrid->currentIndex().row());
    std::printf("peak %ld KB\n", MemoryKb("VmHWM:"));
    return mainForm.Rows().Empty() ? 1 : 0;
}

// A figure of /proc/self/status in KB (VmRSS: now, VmHWM: the peak); 0 where unknown.
long MemoryKb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0) kb = std::strtol(line + length, nullptr, 10);
    }
    std::fclose(status);
    return kb;
}

// Times sorting COUNT made-up rows by name and back by location, in the user's locale.
int BenchSort(int count) {
    TMainForm mainForm;
    std::vector<brevinor::FoundFile> batch;
    for (int i = 0; i < count; ++i) {
        const unsigned scrambled = static_cast<unsigned>(i) * 2654435761u;
        brevinor::FoundFile file;
        file.recordNumber = 64u + static_cast<unsigned>(i);
        file.location = 0xC0000000ull + 1024ull * static_cast<unsigned>(i);
        file.name = "File " + std::to_string(scrambled % 1000003) + (i % 3 ? ".txt" : ".DOC");
        file.size = scrambled % 100000;
        file.creationTime = file.changeTime = 133'595'000'000'000'000ull;
        file.folder = "\\Folder " + std::to_string(i % 500);
        batch.push_back(std::move(file));
        if (batch.size() == 8192 || i + 1 == count) {
            mainForm.AppendRows(batch);
            batch.clear();
        }
    }
    const long rowsKb = MemoryKb("VmRSS:");
    for (int column : {1, 0}) {
        const auto start = std::chrono::steady_clock::now();
        mainForm.SortStringGrid(column);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("sort %d rows by %s: %.3f seconds\n", count, column == 1 ? "name" : "location", took.count());
    }
    // The sort's memory against that of the rows it sorts.
    std::printf("memory with the rows %ld KB, peak %ld KB\n", rowsKb, MemoryKb("VmHWM:"));
    return 0;
}

// Times COUNT warning lines added to the event log, in slices of a tenth, so that a
// slice that takes longer as the log grows shows.
int BenchLog(int count) {
    TMainForm mainForm;
    mainForm.show();
    const int slice = std::max(1, count / 10);
    for (int done = 0; done < count; done += slice) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = done; i < done + slice && i < count; ++i) {
            mainForm.Log("Warning : File Record " + std::to_string(i) + " out of 200267 : The file record has no FILE signature",
                         brevinor::LogColour::Maroon);
        }
        QApplication::processEvents();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("lines %d..%d: %.3f seconds\n", done, done + slice, took.count());
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(brevinor);
    QApplication::setApplicationName(QStringLiteral("Brevinor Data Recovery Scanner"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brevinor Data Recovery Scanner"));

    QStringList volumes = QApplication::arguments();
    volumes.removeFirst();
    if (volumes.size() == 2 && volumes[0] == QStringLiteral("--bench-scan")) return BenchScan(volumes[1]);
    if (volumes.size() == 2 && volumes[0] == QStringLiteral("--bench-sort")) return BenchSort(volumes[1].toInt());
    if (volumes.size() == 4 && volumes[0] == QStringLiteral("--bench-rows")) {
        return BenchRows(volumes[1], volumes[2], volumes[3]);
    }
    if (volumes.size() == 2 && volumes[0] == QStringLiteral("--bench-log")) return BenchLog(volumes[1].toInt());
    if (volumes.size() == 3 && volumes[0] == QStringLiteral("--bench-recover")) return BenchRecover(volumes[1], volumes[2]);

    // Each NTFS partition of a disk or disk image named here is an entry of its own (IMAGE@N).
    QStringList entries;
    for (const QString& volume : volumes) {
        for (const std::string& name : brevinor::NtfsVolumeNames(volume.toStdString())) {
            entries << QString::fromStdString(name);
        }
    }
    TMainForm mainForm(entries);
    TFileDetailsForm fileDetailsForm(&mainForm);
    fileDetailsForm.hide();
    mainForm.SetFileDetailsForm(&fileDetailsForm);
    mainForm.show();
    return QApplication::exec();
}
