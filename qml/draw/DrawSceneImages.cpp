// Draws the scene's images into one folder: the window icon, the two
// wordmarks and the tool bar, legend and file browser pictures. The output is
// committed next to the scene (qml/images); run scripts/draw-images.sh after
// changing a drawing.
//
// Glyphs the scene tints are one dark colour plus alpha, so an overlay of any
// colour replaces every visible pixel and the untinted uses still read well.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Renders pictures in code and writes them to the folder named on the command line, as PNG files
// and one ICO file. main() hands a draw function to paint(), which runs it on a transparent image
// with the painter already scaled, so the function works in grid units and knows nothing of the
// pixel size. Tinted glyphs take a further pass through singleColour(), which keeps only their
// alpha. The results go to save(), or through icoFile() for the window icon. The draw functions
// share no state beyond the painter they are given, and each picture starts with a new one.
const QColor C_GlyphColour(0x1b, 0x2a, 0x3a);
const QColor C_Accent(0x00, 0x3a, 0x70);
const QColor C_Grey(0x4a, 0x55, 0x60);

using Drawing = std::function<void(QPainter&)>;

// Every drawing works on a 48 x 48 design grid, scaled to the image size.
QImage paint(int width, int height, const Drawing& draw, qreal gridWidth = 48, qreal gridHeight = 48)
{
    // Premultiplied ARGB is the format QPainter blends into efficiently; the callers that need
    // plain channel values convert the result.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid sizes are qreal, so this is no integer division: 24 pixels on the 48 grid give 0.5,
    // and a pen 5 units wide becomes 2.5 pixels.
    painter.scale(width / gridWidth, height / gridHeight);
    draw(painter);
    // The painter has to let go of the image before it is handed back.
    painter.end();
    return image;
}

// One colour, the coverage of the drawing as alpha.
QImage singleColour(int size, const Drawing& draw)
{
    // Only the alpha of the mask is read below, so the colour a drawing uses here is irrelevant
    // and black is just a convention.
    const QImage mask = paint(size, size, draw).convertToFormat(QImage::Format_ARGB32);
    // Not premultiplied, because each pixel gets the full glyph colour next to its own alpha; in a
    // premultiplied format no channel may exceed the alpha.
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x)
            out[x] = qRgba(C_GlyphColour.red(), C_GlyphColour.green(), C_GlyphColour.blue(), qAlpha(in[x]));
    }
    return image;
}

QPen stroke(const QColor& colour, qreal width)
{
    // Round caps reach half the pen width past the end points, so coordinates near the grid edge
    // need that much room.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawDrawer(QPainter& p)
{
    p.setPen(stroke(Qt::black, 5));
    for (int y : {12, 24, 36})
        p.drawLine(QPointF(8, y), QPointF(40, y));
}

void drawMeasurement(QPainter& p)
{
    // A reflectometry trace: falling backscatter with one reflection peak.
    p.setPen(stroke(Qt::black, 4));
    p.drawPolyline(
        QPolygonF({QPointF(4, 14), QPointF(16, 21), QPointF(20, 5), QPointF(24, 27), QPointF(44, 38)}));
    p.setPen(stroke(Qt::black, 3));
    p.drawLine(QPointF(4, 44), QPointF(44, 44));
}

QPainterPath page(qreal x, qreal y, qreal w, qreal h, qreal fold)
{
    // The outline runs clockwise from the top left and cuts the top right corner diagonally by
    // fold units.
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - fold, y);
    path.lineTo(x + w, y + fold);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    return path;
}

void drawFile(QPainter& p)
{
    p.setPen(stroke(Qt::black, 3.5));
    p.drawPath(page(10, 5, 28, 38, 9));
    // The turned-down corner, which has to match the page() arguments above: 10 + 28 - 9 = 29 is
    // where the cut starts, 5 + 9 = 14 is where it ends, and 10 + 28 = 38 is the right edge.
    p.drawPolyline(QPolygonF({QPointF(29, 5), QPointF(29, 14), QPointF(38, 14)}));
    p.setPen(stroke(Qt::black, 3));
    for (int y : {22, 29, 36})
        p.drawLine(QPointF(16, y), QPointF(32, y));
}

void drawCopy(QPainter& p)
{
    p.setPen(stroke(Qt::black, 3.5));
    p.drawRoundedRect(QRectF(6, 4, 24, 30), 3, 3);
    // The front sheet hides the back one where they overlap.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear mode makes the pixels transparent whatever the colour given. The area is a little
    // larger than the front sheet with its pen: the sheet's left edge at 18 less half of 3.5 is
    // 16.25, so a narrow strip from 15 stays empty between the two outlines.
    p.fillRect(QRectF(15, 12, 30, 35), Qt::black);
    // Without this the front sheet would be erased instead of drawn.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawRoundedRect(QRectF(18, 14, 24, 30), 3, 3);
}

void drawTrashcan(QPainter& p)
{
    p.setPen(stroke(Qt::black, 3.5));
    p.drawLine(QPointF(8, 12), QPointF(40, 12));
    p.drawPolyline(QPolygonF({QPointF(19, 12), QPointF(19, 6), QPointF(29, 6), QPointF(29, 12)}));
    p.drawPolygon(QPolygonF({QPointF(12, 12), QPointF(15, 43), QPointF(33, 43), QPointF(36, 12)}));
    p.setPen(stroke(Qt::black, 3));
    for (int x : {20, 28})
        p.drawLine(QPointF(x, 19), QPointF(x, 36));
}

QPainterPath folderOutline()
{
    // Shared by the outlined and the filled folder. The tab is the raised part at the left, and
    // the body spans y from 16 to 40.
    QPainterPath path;
    path.moveTo(4, 12);
    path.lineTo(18, 12);
    path.lineTo(22, 16);
    path.lineTo(44, 16);
    path.lineTo(44, 40);
    path.lineTo(4, 40);
    path.closeSubpath();
    return path;
}

void drawAddFolder(QPainter& p)
{
    p.setPen(stroke(Qt::black, 3.5));
    p.drawPath(folderOutline());
    // The plus sign is centred on (24, 28), the middle of the folder's body, not of the grid.
    p.drawLine(QPointF(24, 21), QPointF(24, 35));
    p.drawLine(QPointF(17, 28), QPointF(31, 28));
}

void drawFolder(QPainter& p)
{
    p.setPen(stroke(QColor(0xb0, 0x80, 0x10), 2));
    p.setBrush(QColor(0xe8, 0xb0, 0x30));
    p.drawPath(folderOutline());
    p.setBrush(QColor(0xf6, 0xcc, 0x58));
    // The front panel ends on the outline's bottom edge but starts 4 units below the body's top,
    // so the darker back and the tab stay visible above it.
    p.drawRoundedRect(QRectF(4, 20, 40, 20), 1.5, 1.5);
}

void drawRemote(QPainter& p, bool connected)
{
    const QColor disk = connected ? QColor(0x2e, 0x9d, 0x4a) : QColor(0xb0, 0x3a, 0x2e);
    p.setPen(Qt::NoPen);
    p.setBrush(disk);
    p.drawEllipse(QRectF(2, 2, 44, 44));
    p.setPen(stroke(Qt::white, 3.5));
    p.setBrush(Qt::white);
    // Plug from the left, socket from the right; apart when disconnected.
    const qreal gap = connected ? 0 : 6;
    // With gap 0 the prongs end at 26, exactly where the socket begins. With gap 6 they end at 20
    // and the socket begins at 32, leaving 12 units open for the slash drawn last.
    p.drawRoundedRect(QRectF(12 - gap, 18, 10, 12), 2, 2);
    p.drawLine(QPointF(6 - gap, 24), QPointF(12 - gap, 24));
    p.drawLine(QPointF(22 - gap, 20.5), QPointF(26 - gap, 20.5));
    p.drawLine(QPointF(22 - gap, 27.5), QPointF(26 - gap, 27.5));
    // The plug is filled, the socket is an outline only.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(26 + gap, 17, 9, 14), 2, 2);
    p.drawLine(QPointF(35 + gap, 24), QPointF(42 + gap, 24));
    if (!connected) {
        p.setPen(stroke(Qt::white, 3));
        p.drawLine(QPointF(20, 34), QPointF(28, 14));
    }
}

void drawClear(QPainter& p)
{
    p.setPen(stroke(QColor(0xc0, 0x39, 0x2b), 4));
    p.drawEllipse(QRectF(6, 6, 36, 36));
    p.drawLine(QPointF(17, 17), QPointF(31, 31));
    p.drawLine(QPointF(31, 17), QPointF(17, 31));
}

void drawGear(QPainter& p)
{
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        // The tooth is built around the origin, pointing up. It reaches from radius 9 to 21, so
        // its inner end lies inside the ring of radius 14 and leaves no seam.
        tooth.addRoundedRect(QRectF(-5, -21, 10, 12), 2, 2);
        QTransform turn;
        // QTransform applies the later call first to a point: the tooth turns about the origin,
        // then moves to the grid's centre. The other order of calls would swing it around the
        // grid's corner.
        turn.translate(24, 24);
        turn.rotate(360.0 * i / teeth);
        // Merged into one outline, since overlapping subpaths would cancel out under the path's
        // default odd-even fill.
        gear = gear.united(turn.map(tooth));
    }
    QPainterPath ring;
    ring.addEllipse(QPointF(24, 24), 14, 14);
    gear = gear.united(ring);
    QPainterPath hole;
    hole.addEllipse(QPointF(24, 24), 6, 6);
    // Cut out of the shape rather than painted over, so the background shows through the hole.
    gear = gear.subtracted(hole);
    p.setPen(Qt::NoPen);
    p.setBrush(C_Grey);
    p.drawPath(gear);
}

void drawLarger(QPainter& p)
{
    // Four arrows pointing to the corners: fit the plot to its data.
    p.setPen(stroke(C_Grey, 3.5));
    const QPointF centre(24, 24);
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            // For sx = -1 and sy = 1 the tip is (6, 42), the shaft starts at (19, 29), and the
            // head's strokes run back to (16, 42) and (6, 32).
            const QPointF tip(24 + sx * 18, 24 + sy * 18);
            p.drawLine(centre + QPointF(sx * 5, sy * 5), tip);
            p.drawLine(tip, tip - QPointF(sx * 10, 0));
            p.drawLine(tip, tip - QPointF(0, sy * 10));
        }
    }
}

void drawChevron(QPainter& p, bool left)
{
    p.setPen(stroke(C_Grey, 5));
    // The two directions mirror each other about x = 24: 15 becomes 33 and 31 becomes 17.
    const qreal tip = left ? 15 : 33;
    const qreal back = left ? 31 : 17;
    p.drawPolyline(QPolygonF({QPointF(back, 8), QPointF(tip, 24), QPointF(back, 40)}));
}

void drawTriangle(QPainter& p, bool up)
{
    p.setPen(Qt::NoPen);
    p.setBrush(C_Grey);
    if (up)
        p.drawPolygon(QPolygonF({QPointF(24, 12), QPointF(40, 34), QPointF(8, 34)}));
    else
        p.drawPolygon(QPolygonF({QPointF(8, 14), QPointF(40, 14), QPointF(24, 36)}));
}

void drawParentDirectory(QPainter& p)
{
    // A bent arrow up and to the left: one level up.
    p.setPen(stroke(C_Accent, 4));
    QPainterPath path;
    path.moveTo(40, 42);
    path.lineTo(40, 26);
    path.quadTo(40, 18, 32, 18);
    path.lineTo(12, 18);
    p.drawPath(path);
    p.drawPolyline(QPolygonF({QPointF(20, 9), QPointF(11, 18), QPointF(20, 27)}));
}

void drawExternalDrive(QPainter& p)
{
    p.setPen(stroke(QColor(0x33, 0x33, 0x33), 2.5));
    p.setBrush(QColor(0x9a, 0xa4, 0xae));
    p.drawRoundedRect(QRectF(6, 14, 36, 22), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x9d, 0x4a));
    p.drawEllipse(QRectF(33, 28, 5, 5));
    p.setBrush(QColor(0x33, 0x33, 0x33));
    for (int x : {11, 16, 21})
        p.drawRect(QRectF(x, 19, 2.5, 12));
}

void drawSparkle(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour)
{
    QPainterPath star;
    // The control points lie close to the centre, which pulls the sides inwards between the four
    // tips. For radius 19 the waist is 4.18, and the upper right side passes through about (6.8,
    // -6.8) from the centre. A larger factor makes the star fatter.
    const qreal waist = radius * 0.22;
    star.moveTo(centre + QPointF(0, -radius));
    star.quadTo(centre + QPointF(waist, -waist), centre + QPointF(radius, 0));
    star.quadTo(centre + QPointF(waist, waist), centre + QPointF(0, radius));
    star.quadTo(centre + QPointF(-waist, waist), centre + QPointF(-radius, 0));
    star.quadTo(centre + QPointF(-waist, -waist), centre + QPointF(0, -radius));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(star);
}

void drawIcon(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(C_Accent);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);
    drawSparkle(p, QPointF(24, 24), 19, Qt::white);
}

// The product's name as a plain wordmark with a small glint on the right,
// cropped to the lettering so it fills the height it is given.
QImage wordmark(const QColor& colour)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(72);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("TARN"));
    const QRectF box = text.boundingRect();
    const int margin = 6;
    const qreal glint = 18;
    // addText() puts the baseline at y = 0, so the box's top is negative. This moves the
    // lettering's left edge to margin and its top to margin + glint, leaving room above for the
    // star's upper half.
    text.translate(margin - box.left(), margin + glint - box.top());
    // The star's centre is glint + 4 right of the lettering and its tip another glint further, so
    // the margin remains on the right as well.
    const int width = qCeil(box.width() + 2 * glint + 2 * margin + 4);
    const int height = qCeil(box.height() + glint + 2 * margin);
    // The grid equals the pixel size, so the scale is 1 and the path's units are pixels.
    return paint(
        width, height,
        [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(text);
            drawSparkle(p, QPointF(text.boundingRect().right() + glint + 4, margin + glint), glint, colour);
        },
        width, height);
}

// Qt's ICO writer keeps one image per file: the directory with several
// sizes is written here, each entry a 32-bit bitmap with its AND mask.
QByteArray icoFile(const QList<QImage>& images)
{
    QByteArray directory;
    QByteArray data;
    auto put16 = [](QByteArray& out, quint16 v) {
        // The swap makes the bytes in memory little-endian on any host, as the format demands.
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 2);
    };
    auto put32 = [](QByteArray& out, quint32 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 4);
    };
    put16(directory, 0);
    put16(directory, 1);
    put16(directory, quint16(images.size()));
    // The pixel data starts after the 6-byte header and one 16-byte entry per image, for five
    // images at byte 86.
    const int headerSize = 6 + 16 * images.size();
    for (const QImage& source : images) {
        // The bitmap stores plain colour values beside the alpha, while paint() returns
        // premultiplied ones.
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width();
        const int h = image.height();
        // Mask rows hold one bit per pixel and are padded to 4 bytes: 48 pixels need 6 bytes and
        // take 8.
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray entry;
        put32(entry, 40);
        put32(entry, quint32(w));
        // The height counts the colour rows and the mask rows together, hence twice the image's.
        put32(entry, quint32(2 * h));
        put16(entry, 1);
        put16(entry, 32);
        put32(entry, 0);
        put32(entry, quint32(w * h * 4 + maskStride * h));
        for (int i = 0; i < 4; ++i)
            put32(entry, 0);
        // Bitmap rows are stored from the bottom up, in the colour data and in the mask alike.
        for (int y = h - 1; y >= 0; --y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const char bgra[4] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x])),
                                      char(qAlpha(line[x]))};
                entry.append(bgra, 4);
            }
        }
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // A set bit means transparent, the leftmost pixel being the highest bit: x = 10
                // sets 0x20 in byte 1. Partly covered pixels stay 0 and rely on their alpha.
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
            entry.append(row);
        }
        // The field is one byte, and 0 stands for 256.
        directory.append(char(w >= 256 ? 0 : w));
        directory.append(char(h >= 256 ? 0 : h));
        directory.append('\0');
        directory.append('\0');
        put16(directory, 1);
        put16(directory, 32);
        put32(directory, quint32(entry.size()));
        // Taken before this entry is appended, so it is where the entry will start. A 16-pixel
        // image takes 40 + 1024 + 64 = 1128 bytes, which puts the second one at 86 + 1128 = 1214.
        put32(directory, quint32(headerSize + data.size()));
        data.append(entry);
    }
    return directory + data;
}

bool save(const QDir& dir, const QString& name, const QImage& image)
{
    if (image.save(dir.filePath(name), "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(dir.filePath(name)));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Needed before any font is used. It also removes the options Qt itself understands from argc
    // and argv, so the count is checked only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zef_draw_images <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // The &= operator does not short-circuit: after a failed picture the others are still written,
    // and the failure shows in the exit code.
    bool ok = true;
    ok &= save(dir, QStringLiteral("drawer.png"), singleColour(24, drawDrawer));
    ok &= save(dir, QStringLiteral("measurement.png"), singleColour(48, drawMeasurement));
    ok &= save(dir, QStringLiteral("file.png"), singleColour(48, drawFile));
    ok &= save(dir, QStringLiteral("copy.png"), singleColour(48, drawCopy));
    ok &= save(dir, QStringLiteral("trashcan.png"), singleColour(48, drawTrashcan));
    ok &= save(dir, QStringLiteral("add-folder-48.png"), singleColour(48, drawAddFolder));

    ok &= save(dir, QStringLiteral("remoteConnected.png"),
               paint(48, 48, [](QPainter& p) { drawRemote(p, true); }));
    ok &= save(dir, QStringLiteral("remoteDisconnected.png"),
               paint(48, 48, [](QPainter& p) { drawRemote(p, false); }));
    ok &= save(dir, QStringLiteral("clear.png"), paint(48, 48, drawClear));
    ok &= save(dir, QStringLiteral("gear.png"), paint(48, 48, drawGear));
    ok &= save(dir, QStringLiteral("larger.png"), paint(48, 48, drawLarger));
    ok &=
        save(dir, QStringLiteral("leftArrow.png"), paint(48, 48, [](QPainter& p) { drawChevron(p, true); }));
    ok &= save(dir, QStringLiteral("rightArrow.png"),
               paint(48, 48, [](QPainter& p) { drawChevron(p, false); }));
    ok &= save(dir, QStringLiteral("upArrow.png"), paint(48, 48, [](QPainter& p) { drawTriangle(p, true); }));
    ok &= save(dir, QStringLiteral("downArrow.png"),
               paint(48, 48, [](QPainter& p) { drawTriangle(p, false); }));
    ok &= save(dir, QStringLiteral("folder.png"), paint(48, 48, drawFolder));
    ok &= save(dir, QStringLiteral("arrow-147-48.png"), paint(48, 48, drawParentDirectory));
    ok &= save(dir, QStringLiteral("externalHDD.png"), paint(48, 48, drawExternalDrive));

    ok &= save(dir, QStringLiteral("TARN_Logo4c_reverse.png"), wordmark(Qt::white));
    ok &= save(dir, QStringLiteral("TARN_Logo4c.png"), wordmark(C_Accent));

    // Each size is drawn afresh from the vector shapes instead of being scaled from one bitmap,
    // which keeps the small ones sharp.
    QList<QImage> iconSizes;
    for (int size : {16, 24, 32, 48, 64})
        iconSizes.append(paint(size, size, drawIcon));
    QFile ico(dir.filePath(QStringLiteral("TarnGlintIcon.ico")));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(icoFile(iconSizes)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ico.fileName()));
        ok = false;
    }
    return ok ? 0 : 1;
}
