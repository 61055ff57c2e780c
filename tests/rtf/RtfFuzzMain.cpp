// A longer seeded mutation run of the RTF reader and writer, meant for sanitizer builds:
//   rtf_fuzz SECONDS [SEED]
// Prints the number of inputs tried; a crash or a sanitizer report is the failure. A mismatch
// between reading and our own round trip is reported with the input in hex and exit code 1.
#include "RTFCodec.h"
#include "RtfMutate.h"
#include "RtfSamples.h"
#include "RtfTestUtil.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
    std::mt19937 rng(seed);
    const auto& samples = rtfsamples::All();
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long long tried = 0;
    std::string corpusInput;
    while (std::chrono::steady_clock::now() < until) {
        // Mostly fresh mutations of samples; sometimes mutate the previous input further.
        const std::string& base = (!corpusInput.empty() && rng() % 4 == 0) ? corpusInput : samples[rng() % samples.size()].rtf;
        std::string input = rtftest::Mutate(base, rng);
        if (input.size() > 200000)
            input.resize(200000);
        corpusInput = input;
        QTextDocument doc;
        std::string buffer = input;
        CRichEditRTFSerializeBuffer(buffer, CRichEditRTFSerializeBuffer::kLoad).Serialize(doc);
        QString plain = CRTFHelper::GetText(input);
        std::string written;
        CRichEditRTFSerializeBuffer(written, CRichEditRTFSerializeBuffer::kSave).Serialize(doc);
        QTextDocument back;
        CRichEditRTFSerializeBuffer(written, CRichEditRTFSerializeBuffer::kLoad).Serialize(back);
        bool sameText = !rtf::LooksLikeRtf(input) || rtftest::Text(doc) == plain;
        if (!sameText || rtftest::Dump(back) != rtftest::Dump(doc)) {
            std::printf("mismatch after %lld inputs (seed %u); input:\n", tried, seed);
            for (unsigned char c : input)
                std::printf("%02x", c);
            std::printf("\n");
            return 1;
        }
        ++tried;
    }
    std::printf("rtf_fuzz: %lld inputs in %.0f s, seed %u, no fault\n", tried, seconds, seed);
    return 0;
}
