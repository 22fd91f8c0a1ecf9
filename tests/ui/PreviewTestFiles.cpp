/*
 * Builds the sample files the preview tests open, each written into a temporary folder with its
 * path returned. Qt's own writers make the PNG and the PDF. The JPEG is Qt's with an EXIF
 * orientation segment spliced in after its JFIF segment. The GIF and WAV are assembled byte by
 * byte with the little-endian helpers, and the GIF's pixels are packed by lzwPixels. Failures are
 * reported through gtest expectations, so a maker still returns its path. The file also builds the
 * pane a preview sits in, and waits for the media framework to start.
 */
#include "ui/PreviewTestFiles.h"

#include "ui/preview/MediaFramework.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/TintedBlurView.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QVBoxLayout>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tarn::test {

namespace {

void appendLittle16(QByteArray& bytes, quint16 value)
{
    // Low byte first: 0x0112 is appended as 0x12, then 0x01.
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>(value >> 8));
}

void appendLittle32(QByteArray& bytes, quint32 value)
{
    // The low half goes first, so 8 becomes the bytes 08 00 00 00.
    appendLittle16(bytes, static_cast<quint16>(value & 0xFFFF));
    appendLittle16(bytes, static_cast<quint16>(value >> 16));
}

// The EXIF segment of a JPEG with nothing but the orientation: an APP1 marker, the
// "Exif" header, a little-endian TIFF header and one directory of one entry.
QByteArray exifOrientationSegment(int orientation)
{
    QByteArray tiff("II*\0", 4);
    // The offset counts from the start of the TIFF header, whose marker and offset take these 8
    // bytes.
    appendLittle32(tiff, 8);       // the first directory follows the header
    appendLittle16(tiff, 1);       // one entry
    appendLittle16(tiff, 0x0112);  // Orientation
    appendLittle16(tiff, 3);       // SHORT
    appendLittle32(tiff, 1);       // one value
    appendLittle16(tiff, static_cast<quint16>(orientation));
    appendLittle16(tiff, 0);       // padding of the four-byte value field
    appendLittle32(tiff, 0);       // no further directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment length counts its own two bytes but not the marker. The TIFF part is 26 bytes
    // and the payload 32, so the length is 34.
    const auto length = static_cast<quint16>(payload.size() + 2);
    // JPEG lengths are big-endian, unlike the little-endian TIFF contents.
    segment.append(static_cast<char>(length >> 8));
    segment.append(static_cast<char>(length & 0xFF));
    return segment + payload;
}

// LZW data for a GIF frame of pixels from a four-colour table. Two pixels follow each
// clear code, so the table never grows past 3-bit codes: plain, and valid.
QByteArray lzwPixels(const std::vector<quint8>& pixels)
{
    // With a minimum code size of 2, the clear code is 1 << 2 = 4 and the end code 5, and codes
    // start 3 bits wide.
    constexpr int clear = 4;
    constexpr int end = 5;
    constexpr int codeBits = 3;
    std::vector<int> codes;
    // An odd pixel count leaves a last group with one pixel after its clear code.
    for (std::size_t i = 0; i < pixels.size(); i += 2) {
        codes.push_back(clear);
        codes.push_back(pixels[i]);
        if (i + 1 < pixels.size()) {
            codes.push_back(pixels[i + 1]);
        }
    }
    codes.push_back(end);
    QByteArray packed;
    quint32 buffer = 0;
    int filled = 0;
    for (const int code : codes) {
        // GIF packs codes from the least significant bit up. For clear, 1, 1 the buffer is 4 | 8 |
        // 64 = 76 over 9 bits: one byte 0x4C goes out and one bit stays.
        buffer |= static_cast<quint32>(code) << filled;
        filled += codeBits;
        while (filled >= 8) {
            packed.append(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            filled -= 8;
        }
    }
    // Flushes the last partial byte, with its unused high bits zero.
    if (filled > 0) {
        packed.append(static_cast<char>(buffer & 0xFF));
    }
    // Sub-blocks of at most 255 bytes, then an empty one.
    QByteArray blocks;
    // 600 packed bytes, for example, become blocks of 255, 255 and 90, then the empty terminator.
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray chunk = packed.mid(at, 255);
        blocks.append(static_cast<char>(chunk.size()));
        blocks.append(chunk);
    }
    blocks.append('\0');
    return blocks;
}

}  // namespace

PreviewTestFiles::PreviewTestFiles()
{
    // Only an expectation: the test carries on, and the writes that follow fail in turn.
    EXPECT_TRUE(m_folder.isValid());
}

QString PreviewTestFiles::path(const QString& name) const
{
    return m_folder.filePath(name);
}

QString PreviewTestFiles::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    // QFile's destructor closes the file on return, so the bytes are on disk before the caller
    // opens the path.
    return file.fileName();
}

QString PreviewTestFiles::png(const QString& name, QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 140, 220));
    QPainter painter(&image);
    // The top-left quarter gets a second colour, so orientation and zoom show in a grab.
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(250, 200, 60));
    painter.end();
    EXPECT_TRUE(image.save(path(name), "PNG"));
    return path(name);
}

QString PreviewTestFiles::jpegWithOrientation(const QString& name, QSize stored, int orientation) const
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 60));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QImageWriter writer(&buffer, "jpeg");
    EXPECT_TRUE(writer.write(image));
    // After the start of image and the JFIF segment Qt writes first.
    qsizetype at = 2;
    // Qt's APP0 segment follows the start of image. Its length counts its own two bytes, so a
    // length of 16 puts the insertion at 20. Without APP0 the EXIF goes straight after the start
    // of image.
    if (jpeg.mid(2, 2) == QByteArray("\xFF\xE0", 2)) {
        at = 4 + ((static_cast<quint8>(jpeg[4]) << 8) | static_cast<quint8>(jpeg[5]));
    }
    jpeg.insert(at, exifOrientationSegment(orientation));
    return write(name, jpeg);
}

QString PreviewTestFiles::animatedGif(const QString& name, QSize size) const
{
    QByteArray gif("GIF89a");
    appendLittle16(gif, static_cast<quint16>(size.width()));
    appendLittle16(gif, static_cast<quint16>(size.height()));
    // Global table flag, colour resolution 1 and table size 1: 2^(1+1) = 4 entries, the 12 bytes
    // that follow.
    gif.append('\x91');  // a global table of four colours
    gif.append('\0');    // background colour
    gif.append('\0');    // no aspect ratio
    gif.append(QByteArray("\x00\x00\x00" "\xE0\x40\x40" "\x40\xC0\x60" "\xFF\xFF\xFF", 12));
    // Loop for ever.
    gif.append(QByteArray("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19));
    for (const quint8 colour : {quint8(1), quint8(2)}) {
        // Graphic control extension of 4 bytes with no disposal or transparency, then the delay.
        gif.append(QByteArray("\x21\xF9\x04\x00", 4));
        appendLittle16(gif, 10);  // a tenth of a second
        // Transparent index and the extension's terminator.
        gif.append(QByteArray("\x00\x00", 2));
        gif.append('\x2C');
        appendLittle32(gif, 0);  // at the top left
        appendLittle16(gif, static_cast<quint16>(size.width()));
        appendLittle16(gif, static_cast<quint16>(size.height()));
        gif.append('\0');  // no local table, not interlaced
        // Must match the clear and end codes lzwPixels uses.
        gif.append('\x02');  // minimum code size
        // Each frame is one colour index over the whole frame, so consecutive frames differ at
        // every pixel.
        gif.append(lzwPixels(std::vector<quint8>(static_cast<std::size_t>(size.width() * size.height()), colour)));
    }
    gif.append('\x3B');
    return write(name, gif);
}

QString PreviewTestFiles::wav(const QString& name, int milliseconds) const
{
    constexpr int rate = 8000;
    // 500 milliseconds gives 8000 * 500 / 1000 = 4000 samples.
    const int samples = rate * milliseconds / 1000;
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const double value = 6000 * std::sin(2 * std::numbers::pi * 440 * i / rate);
        // Going through qint16 keeps negative samples in two's complement.
        appendLittle16(data, static_cast<quint16>(static_cast<qint16>(value)));
    }
    QByteArray wav("RIFF");
    // The RIFF size is the file size less its first 8 bytes: 36 header bytes after them plus the
    // data.
    appendLittle32(wav, static_cast<quint32>(36 + data.size()));
    wav.append("WAVEfmt ");
    appendLittle32(wav, 16);
    appendLittle16(wav, 1);  // PCM
    appendLittle16(wav, 1);  // mono
    appendLittle32(wav, rate);
    // Byte rate and block align for 16-bit mono: 16000 bytes a second, 2 bytes a frame.
    appendLittle32(wav, rate * 2);
    appendLittle16(wav, 2);
    appendLittle16(wav, 16);
    wav.append("data");
    appendLittle32(wav, static_cast<quint32>(data.size()));
    return write(name, wav + data);
}

QString PreviewTestFiles::pdf(const QString& name, int pages) const
{
    QPdfWriter writer(path(name));
    writer.setPageSize(QPageSize(QPageSize::A5));
    // At 72 dots per inch, drawing units are points, and an A5 page is about 420 by 595 of them.
    // The title rect and 20 lines ending near y 472 fit on it.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // Only later pages need newPage: the painter begins on the first.
        if (page > 1) {
            writer.newPage();
        }
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(QRect(40, 40, 340, 60), Qt::AlignLeft, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
        font.setPixelSize(12);
        painter.setFont(font);
        for (int line = 0; line < 20; ++line) {
            painter.drawText(QPoint(40, 130 + line * 18),
                             QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog.").arg(line + 1));
        }
    }
    painter.end();
    return path(name);
}

QWidget* makePreviewPane(QWidget* preview, const QString& title)
{
    auto* pane = new TintedBlurView(0.5);
    pane->setFixedWidth(360);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 22, 20, 22);
    layout->setSpacing(9);
    auto* heading = new QLabel(title, pane);
    heading->setFont(TarnTheme::font(13));
    layout->addWidget(heading);
    layout->addWidget(preview);
    // Sizes the pane to its layout before the caller shows it.
    pane->adjustSize();
    return pane;
}

QString mediaClipPath()
{
    // TARN_TEST_DATA_DIR must expand to a string literal, since it is joined to the path at
    // compile time.
    return QStringLiteral(TARN_TEST_DATA_DIR "/media/clip.webm");
}

bool startMediaFramework()
{
    QObject context;
    bool ready = false;
    MediaFramework::prepare(&context, [&ready] { ready = true; });
    // qWaitFor runs the event loop so the ready callback can fire. It gives up after 30 seconds
    // and returns false.
    return QTest::qWaitFor([&ready] { return ready; }, 30000);
}

}  // namespace tarn::test
