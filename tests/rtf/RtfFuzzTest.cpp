// Damaged RTF never crashes the reader, and whatever it reads survives our own round trip.
#include "RTFCodec.h"
#include "RtfMutate.h"
#include "RtfSamples.h"
#include "RtfTestUtil.h"

#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

void Load(const std::string& rtf, QTextDocument& doc)
{
    std::string buffer = rtf;
    CRichEditRTFSerializeBuffer(buffer, CRichEditRTFSerializeBuffer::kLoad).Serialize(doc);
}

std::string Save(QTextDocument& doc)
{
    std::string rtf;
    CRichEditRTFSerializeBuffer(rtf, CRichEditRTFSerializeBuffer::kSave).Serialize(doc);
    return rtf;
}

} // namespace

TEST(RtfFuzz, MutatedSamplesReadAndRoundTrip)
{
    std::mt19937 rng(20240613);
    for (const rtfsamples::Sample& s : rtfsamples::All()) {
        for (int i = 0; i < 40; ++i) {
            std::string input = rtftest::Mutate(s.rtf, rng);
            SCOPED_TRACE(std::string(s.name) + " mutation " + std::to_string(i));
            QTextDocument doc;
            Load(input, doc);
            QString plain = CRTFHelper::GetText(input);
            // Both readers agree on the text (the document keeps paragraphs as blocks).
            if (rtf::LooksLikeRtf(input)) {
                EXPECT_EQ(rtftest::Text(doc), plain);
            }

            // Whatever was read is written so that reading it again gives the same document.
            std::string written = Save(doc);
            QTextDocument back;
            Load(written, back);
            EXPECT_EQ(rtftest::Dump(back), rtftest::Dump(doc)) << input << "\n---\n" << written;
        }
    }
}
