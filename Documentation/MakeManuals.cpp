// Writes the program's three manuals as one-page PDF files into the folder
// given. They are generated at build time and compiled into the
// documentation resource tree.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

namespace {

// The strings are decoded as UTF-8 where they are used, so non-ASCII text in the table must be
// UTF-8.
struct Manual {
    const char* fileName;
    const char* title;
    const char* body;
};

// File names carry no folder: writeManual() resolves each against the output folder. A new row is
// enough to add a manual, as main() walks the whole table.
const Manual C_Manuals[] = {
    {"Tarn 4810 Setup Guide.pdf", "Tarn 4810 Setup Guide",
     "Connect the instrument to its controller, start the user interface and choose the controller in "
     "the connection dialog. The interface remembers the last controller and can connect to it at start."},
    {"Tarn 4810 Whats New.pdf", "Tarn 4810 - What's New",
     "This version of the user interface shows up to four traces, saves and reopens measurement files, "
     "exports TSV files and browses the instrument's files."},
    {"Tarn 4810 User Guide.pdf", "Tarn 4810 User Guide",
     "Measure once or continuously from the plot page, read return loss, insertion loss and events with "
     "the cursors, and keep traces as measurement files. The menu button opens the drawer with the "
     "settings, the file browser and this guide."},
};

// Returns false when the painter cannot start on the file or cannot finish it; main() then names
// the manual that failed.
bool writeManual(const QDir& dir, const Manual& manual)
{
    QPdfWriter pdf(dir.filePath(QString::fromUtf8(manual.fileName)));
    pdf.setTitle(QString::fromUtf8(manual.title));
    pdf.setCreator(QStringLiteral("ZEF user interface"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Page size and resolution come before width() and height() are read, since both are in device
    // pixels. At 300 dpi the margin of 300 below is one inch.
    pdf.setResolution(300);
    QPainter painter;
    if (!painter.begin(&pdf))
        return false;
    const QRect page(0, 0, pdf.width(), pdf.height());
    const int margin = 300;
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPointSize(22);
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(QColor(0x00, 0x3a, 0x70));
    // QRect::bottom() is top + height - 1, so this box ends at 300 + 200 - 1 = 499. The rule under
    // it starts at 519 and the body at 599.
    const QRect titleBox(margin, margin, page.width() - 2 * margin, 200);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(manual.title));
    painter.fillRect(QRect(margin, titleBox.bottom() + 20, titleBox.width(), 8), QColor(0x00, 0x3a, 0x70));
    QFont text(QStringLiteral("DejaVu Sans"));
    text.setPointSize(11);
    painter.setFont(text);
    painter.setPen(Qt::black);
    // No second page is started, so a body has to fit 1200 pixels, four inches, at this width.
    painter.drawText(QRect(margin, titleBox.bottom() + 100, titleBox.width(), 1200), Qt::TextWordWrap,
                     QString::fromUtf8(manual.body));
    // Ended here and not by the destructor, so that the result can be returned.
    return painter.end();
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need the application object. Qt also takes its own options, such as -platform, out of
    // argc here, so the count below sees only the program's arguments.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zef_make_manuals <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath() makes missing parent folders too. Wrong usage exits with 2, a failed output with 1.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // The first failure ends the run; manuals written before it stay in the folder.
    for (const Manual& manual : C_Manuals) {
        if (!writeManual(dir, manual)) {
            std::fprintf(stderr, "cannot write %s\n", manual.fileName);
            return 1;
        }
    }
    return 0;
}
