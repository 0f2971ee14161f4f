#pragma once
#include <QByteArray>
#include <QImage>

// Decodes a JPEG image with libjpeg; a null image when the data is no readable JPEG.
QImage DecodeJpeg(const QByteArray& data);
