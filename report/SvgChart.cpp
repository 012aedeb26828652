#include "SvgChart.h"

#include "FormatText.h"
#include "HtmlText.h"

#include <algorithm>
#include <cmath>

namespace
{

// A length in the charts' own units, written without a trailing fraction when whole.
std::string Number(double value)
{
    const double rounded = std::round(value * 10.0) / 10.0;
    return rounded == std::floor(rounded) ? FormatText("%.0f", rounded)
                                          : FormatText("%.1f", rounded);
}

std::string Percent(double share)
{
    return FormatText("%.0f%%", std::round(share * 100.0));
}

std::string Text(double x, double y, const std::string& anchor, const std::string& cssClass,
                 const std::string& escaped)
{
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor +
           "\" class=\"" + cssClass + "\">" + escaped + "</text>";
}

std::string Rect(double x, double y, double width, double height, const std::string& fill)
{
    return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) +
           "\" height=\"" + Number(height) + "\" fill=\"" + fill +
           "\" stroke=\"#222\" stroke-width=\"1\"/>";
}

std::string Open(double width, double height, const std::string& title)
{
    return "<svg viewBox=\"0 0 " + Number(width) + " " + Number(height) + "\" width=\"" +
           Number(width) + "\" role=\"img\" aria-label=\"" + HtmlText(title) + "\"><title>" +
           HtmlText(title) + "</title>";
}

constexpr double kYieldLeft = 48;
constexpr double kYieldTop = 40;
constexpr double kYieldHeight = 220;
constexpr double kYieldGroup = 60;
constexpr double kYieldBar = 20;
constexpr double kYieldBottom = 46;

} // namespace

std::string YieldChartSvg(const std::vector<YieldPoint>& points, const std::string& title)
{
    const double width =
        std::max(420.0, kYieldLeft + static_cast<double>(points.size()) * kYieldGroup + 16);
    const double height = kYieldTop + kYieldHeight + kYieldBottom;
    const double base = kYieldTop + kYieldHeight;
    std::string svg = Open(width, height, title);
    svg += "<defs><pattern id=\"hatch-final\" patternUnits=\"userSpaceOnUse\" width=\"6\" "
           "height=\"6\" patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" "
           "fill=\"#fff\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#222\" "
           "stroke-width=\"3\"/></pattern></defs>";
    // Legend.
    svg += Rect(kYieldLeft, 8, 14, 14, "#555") +
           Text(kYieldLeft + 20, 20, "start", "legend", "first-attempt yield");
    svg += Rect(kYieldLeft + 160, 8, 14, 14, "url(#hatch-final)") +
           Text(kYieldLeft + 180, 20, "start", "legend", "final yield");
    // Axis and grid.
    for (int step = 0; step <= 4; ++step)
    {
        const double y = base - kYieldHeight * step / 4.0;
        svg += "<line x1=\"" + Number(kYieldLeft) + "\" y1=\"" + Number(y) + "\" x2=\"" +
               Number(width - 8) + "\" y2=\"" + Number(y) +
               "\" stroke=\"#bbb\" stroke-dasharray=\"3 3\"/>";
        svg += Text(kYieldLeft - 6, y + 4, "end", "axis", std::to_string(step * 25) + "%");
    }
    double x = kYieldLeft + 8;
    for (const YieldPoint& point : points)
    {
        svg += "<g class=\"period\" data-bucket=\"" + HtmlText(point.key) + "\">";
        const std::optional<double> shares[] = {point.firstAttempt, point.final};
        const char* fills[] = {"#555", "url(#hatch-final)"};
        for (int i = 0; i < 2; ++i)
        {
            const double barX = x + i * (kYieldBar + 2);
            if (shares[i])
            {
                const double barHeight = kYieldHeight * std::clamp(*shares[i], 0.0, 1.0);
                svg += Rect(barX, base - barHeight, kYieldBar, barHeight, fills[i]);
                svg += Text(barX + kYieldBar / 2, base - barHeight - 4, "middle", "value",
                            Percent(*shares[i]));
            }
            else
            {
                svg += Text(barX + kYieldBar / 2, base - 4, "middle", "value", "\u2013");
            }
        }
        const double middle = x + kYieldBar + 1;
        svg += Text(middle, base + 16, "middle", "label", HtmlText(point.label));
        svg += Text(middle, base + 32, "middle", "note", "n=" + std::to_string(point.attempts));
        svg += "</g>";
        x += kYieldGroup;
    }
    return svg + "</svg>";
}

namespace
{

constexpr double kBarLabelWidth = 400;
constexpr double kBarArea = 380;
constexpr double kBarRow = 26;
constexpr std::size_t kBarLabelCharacters = 50;

} // namespace

std::string BarChartSvg(const std::vector<CountBar>& bars, double maximum, const std::string& title)
{
    const double width = kBarLabelWidth + kBarArea + 110;
    const double height = static_cast<double>(bars.size()) * kBarRow + 12;
    std::string svg = Open(width, height, title);
    double y = 6;
    for (const CountBar& bar : bars)
    {
        const double share = maximum > 0 ? std::clamp(bar.value / maximum, 0.0, 1.0) : 0.0;
        svg += "<g class=\"bar\" data-key=\"" + HtmlText(bar.key) + "\"><title>" +
               HtmlText(bar.label) + ": " + HtmlText(bar.valueText) + "</title>";
        svg += Text(kBarLabelWidth - 8, y + 15, "end", "label",
                    HtmlText(ShortenedText(bar.label, kBarLabelCharacters)));
        svg += Rect(kBarLabelWidth, y + 3, std::max(1.0, kBarArea * share), kBarRow - 8, "#777");
        svg += Text(kBarLabelWidth + std::max(1.0, kBarArea * share) + 6, y + 15, "start", "value",
                    HtmlText(bar.valueText));
        svg += "</g>";
        y += kBarRow;
    }
    return svg + "</svg>";
}
