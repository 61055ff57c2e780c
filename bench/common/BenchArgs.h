#pragma once
// What every benchmark's command line shares: "--key value" pairs, where --name sets the name
// on the result line and every other key is a whole number (at least `least`), and the median
// of the timed runs. Header only: each benchmark is one executable.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace benchargs {

struct Number {
    const char* key;
    int* value;
    int least = 1;
};

// Unknown keys are passed over, so bench/run.sh can hand any benchmark the same extras.
inline void Parse(const QStringList& args, QString& name, std::initializer_list<Number> numbers)
{
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args[i];
        const QString& v = args[i + 1];
        if (k == QLatin1String("--name")) {
            name = v;
            continue;
        }
        for (const Number& n : numbers)
            if (k == QLatin1String(n.key))
                *n.value = std::max(n.least, v.toInt());
    }
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace benchargs
