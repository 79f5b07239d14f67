# Turns the encoding benchmark's CSV output (medians of repetitions) into the table of PNG
# against BMP. Usage: awk -f bench/encode_report.awk results.csv
BEGIN { FS = "," }
/^"/ {
    name = $1
    gsub(/"/, "", name)
    if (name !~ /_median$/) next
    sub(/_median$/, "", name)
    split(name, part, "/")
    format = substr(part[1], 1, 3)
    threads = substr(part[1], 4)
    key = part[2] "/" part[3] "/" part[4] " " threads
    ms = $3
    if ($5 == "us") ms /= 1000
    if ($5 == "ns") ms /= 1000000
    time[format, key] = ms
    if (!(key in seen)) { seen[key] = 1; order[++cases] = key }
}
END {
    printf "%-28s %9s %9s %8s\n", "case threads", "bmp ms", "png ms", "png/bmp"
    for (i = 1; i <= cases; ++i) {
        key = order[i]
        printf "%-28s %9.2f %9.2f %8.2f\n", key, time["bmp", key], time["png", key],
               time["png", key] / time["bmp", key]
    }
}
