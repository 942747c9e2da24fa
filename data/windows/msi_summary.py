#!/usr/bin/python3
"""Writes what the MSI's summary holds beyond what wixl takes from the source, as Explorer shows it
in the file's properties and Windows Installer reads it: its title, which wixl always writes as
"Installation Database"; the platform and language (the Template), which wixl writes as 1033
whatever the package's languages; and the package code, which wixl draws at random.

  msi_summary.py MSI TITLE TEMPLATE PACKAGE_CODE      (TEMPLATE: x64;1031)

The times of the summary stay as wixl wrote them.
"""
import sys

import gi

gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi  # noqa: E402

if len(sys.argv) != 5:
    sys.exit(__doc__)
path, title, template, package_code = sys.argv[1:]
database = Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)
summary = Libmsi.SummaryInfo.new(database, 3)
summary.set_string(Libmsi.Property.TITLE, title)
summary.set_string(Libmsi.Property.TEMPLATE, template)
summary.set_string(Libmsi.Property.UUID, package_code)
summary.persist()
database.commit()
