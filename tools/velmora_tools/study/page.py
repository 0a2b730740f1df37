"""report.html: one self-contained page per study, readable without a
server: the summary's text and tables, every plot as a data: URI, the
method, and the metadata, the summary's and where and when the study ran
(from manifest.json). It names no external address."""

import base64
import html
import json
import os
import re

from ..files import NewFiles
from .manifest import MANIFEST_FILE

PAGE_PLOTS = ["nodes.png", "load.png"]
STYLE = """
body { font-family: sans-serif; max-width: 1200px; margin: 1em auto; padding: 0 1em;
       color: #222; line-height: 1.4; }
table { border-collapse: collapse; margin: 0.5em 0 1.2em; font-size: 0.85em; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.5em; text-align: left; }
th { background: #eee; }
img { max-width: 100%; border: 1px solid #ddd; }
code { font-size: 0.85em; word-break: break-all; }
dt { font-weight: bold; } dd { margin: 0 0 0.4em 1.5em; }
"""
MACHINE_FIELDS = [("started", "started (UTC)"), ("host", "host"), ("system", "system"),
                  ("processor", "processor"), ("cores", "cores")]


def _inline(text: str) -> str:
    text = html.escape(text, quote=False)
    text = re.sub(r"`([^`]*)`", r"<code>\1</code>", text)
    return re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", text)


def _cells(line: str) -> list[str]:
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def markdown_html(text: str) -> str:
    """The summary's markdown (headings, paragraphs, pipe tables, code and
    bold spans: all that summary_markdown writes) as HTML."""
    parts, lines, index = [], text.splitlines(), 0
    while index < len(lines):
        line = lines[index]
        if line.startswith("#"):
            level = len(line) - len(line.lstrip("#"))
            parts.append(f"<h{level}>{_inline(line[level:].strip())}</h{level}>")
        elif line.startswith("|"):
            rows = []
            while index < len(lines) and lines[index].startswith("|"):
                rows.append(lines[index])
                index += 1
            head = "".join(f"<th>{_inline(c)}</th>" for c in _cells(rows[0]))
            body = "".join("<tr>" + "".join(f"<td>{_inline(c)}</td>" for c in _cells(row))
                           + "</tr>" for row in rows[2:])
            parts.append(f"<table><thead><tr>{head}</tr></thead><tbody>{body}</tbody></table>")
            continue
        elif line.strip():
            parts.append(f"<p>{_inline(line)}</p>")
        index += 1
    return "\n".join(parts)


def machine_of(directory: str) -> dict:
    try:
        with open(os.path.join(directory, MANIFEST_FILE)) as handle:
            return json.load(handle).get("machine") or {}
    except (OSError, ValueError):
        return {}


def report_html(summary: str, plots: dict[str, bytes], machine: dict, timing: str = "") -> str:
    """The page: `plots` maps a file name to its PNG bytes, `machine` is
    manifest.json's record of the study's start, `timing` timing.md's text."""
    title = "Transposition-table study"
    figures = "".join(
        f'<figure><img alt="{html.escape(name)}" src="data:image/png;base64,'
        f'{base64.b64encode(data).decode()}"><figcaption>{html.escape(name)}</figcaption>'
        "</figure>" for name, data in plots.items())
    where = "".join(f"<dt>{html.escape(label)}</dt><dd>{html.escape(str(machine[key]))}</dd>"
                    for key, label in MACHINE_FIELDS if machine.get(key) is not None)
    where = (f"<h2>Where and when it ran</h2><dl>{where}</dl>" if where else
             "<h2>Where and when it ran</h2><p>Not recorded (no manifest.json).</p>")
    timing_part = f"<h1>Timing</h1>{markdown_html(timing)}" if timing else ""
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            f"<title>{title}</title><style>{STYLE}</style></head><body>\n"
            f"{markdown_html(summary)}\n<h2>Plots</h2>{figures}\n{timing_part}\n{where}\n"
            "</body></html>\n")


def write_report(new_files: NewFiles, directory: str, summary: str) -> None:
    """report.html beside the other outputs, from the plots already written
    there under their temporary names or in place."""
    plots = {}
    for name in PAGE_PLOTS:
        path = os.path.join(directory, name)
        path = next((temporary for temporary, target in new_files.pending if target == path),
                    path)
        if os.path.isfile(path):
            with open(path, "rb") as handle:
                plots[name] = handle.read()
    timing = ""
    try:
        with open(os.path.join(directory, "timing.md")) as handle:
            timing = handle.read()
    except OSError:
        pass
    new_files.write(os.path.join(directory, "report.html"),
                    report_html(summary, plots, machine_of(directory), timing))
