#!/usr/bin/python3
"""Reads a recording back with readers written elsewhere (astropy for FITS,
tifffile for TIFF) for the host's recording tests.

    record_readback.py fits|tiff OUT FILE...

Writes OUT.raw (every frame's samples in order: rows top-down, channels
interleaved R, G, B, 16-bit samples little-endian) and prints one JSON
document: the shape and type, the header values and each frame's times.
"""
import json
import sys

import numpy


def fits(paths, out):
    from astropy.io import fits as pyfits
    frames, doc = [], {"files": []}
    for path in paths:
        with pyfits.open(path) as hdul:
            primary = hdul[0]
            data = primary.data
            header = {k: primary.header[k] for k in primary.header
                      if k not in ("COMMENT", "HISTORY", "")}
            entry = {"header": header, "shape": list(data.shape), "dtype": str(data.dtype)}
            if data.ndim == 3 and len(paths) > 1:
                frames.append(numpy.moveaxis(data, 0, -1))  # planes R, G, B -> interleaved
            elif data.ndim == 3:
                frames.extend(data)
            else:
                frames.append(data)
            if "FRAMES" in hdul:
                table = hdul["FRAMES"].data
                entry["table"] = {name: [v.item() if hasattr(v, "item") else v for v in table[name]]
                                  for name in table.columns.names}
            doc["files"].append(entry)
    dump(frames, out)
    return doc


def tiff(paths, out):
    import tifffile
    with tifffile.TiffFile(paths[0]) as tif:
        doc = {"pages": len(tif.pages), "is_ome": tif.is_ome, "is_bigtiff": tif.is_bigtiff}
        tif.pages.useframes = False  # whole pages, with their tags
        pages = [tif.pages[i] for i in range(len(tif.pages))]
        doc["datetime"] = [str(page.tags["DateTime"].value) if "DateTime" in page.tags else "" for page in pages]
        frames = [page.asarray() for page in pages]
        series = tif.series[0]
        data = series.asarray()
        doc["series_shape"] = list(series.shape)
        doc["series_axes"] = series.axes
        doc["dtype"] = str(data.dtype)
        if tif.is_ome:
            ome = tifffile.xml2dict(tif.ome_metadata)["OME"]
            pixels = ome["Image"]["Pixels"]
            planes = pixels.get("Plane", [])
            if isinstance(planes, dict):
                planes = [planes]
            doc["ome"] = {k: pixels[k] for k in ("SizeX", "SizeY", "SizeC", "SizeZ", "SizeT", "Type",
                                                  "SignificantBits", "DimensionOrder")}
            doc["ome"]["planes"] = [{"DeltaT": p["DeltaT"], "ExposureTime": p["ExposureTime"]} for p in planes]
            doc["ome"]["acquisition_date"] = str(ome["Image"].get("AcquisitionDate", ""))
            doc["ome"]["detector_model"] = str(ome["Instrument"]["Detector"].get("Model", ""))
    dump(frames, out)
    return doc


def dump(frames, out):
    with open(out + ".raw", "wb") as raw:
        for frame in frames:
            array = numpy.ascontiguousarray(frame)
            if array.dtype.itemsize == 2:
                array = array.astype("<u2")
            raw.write(array.tobytes())


def main():
    kind, out, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    doc = fits(paths, out) if kind == "fits" else tiff(paths, out)
    print(json.dumps(doc, default=str))


if __name__ == "__main__":
    main()
