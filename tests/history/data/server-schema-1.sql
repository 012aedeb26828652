-- The shared history's table as the first release makes it, with twelve records sent to it
-- (made by that release and dumped with pg_dump --inserts; psql's own lines removed).
--
-- PostgreSQL database dump
--


-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: lumo_update_history; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.lumo_update_history (
    attempt_id uuid NOT NULL,
    revision integer NOT NULL,
    started_at timestamp with time zone NOT NULL,
    ended_at timestamp with time zone,
    host text NOT NULL,
    program_version text NOT NULL,
    front_end text NOT NULL,
    unit_path text NOT NULL,
    usb_bus integer,
    usb_ports text,
    machine_type bigint,
    version_before bigint,
    boot_code boolean,
    version_written bigint,
    result_code integer,
    result_text text NOT NULL,
    bytes_written bigint NOT NULL,
    verified boolean NOT NULL,
    duration_ms bigint,
    received_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Data for Name: lumo_update_history; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000001', 3, '2026-12-16 00:07:00+00', '2026-12-16 00:07:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit0', NULL, NULL, 2, 117441792, false, NULL, 1, 'Written 1984 bytes, "then" a failure,
end', 1000, false, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000002', 3, '2026-12-16 00:14:00+00', '2026-12-16 00:14:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit1', NULL, NULL, 2, 117441792, true, NULL, 2, 'Written 1984 bytes, "then" a failure,
end', 2000, false, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000003', 3, '2026-12-16 00:21:00+00', '2026-12-16 00:21:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'usb:1-4.2:1.0', 1, '4.2', 2, 117441792, false, NULL, 3, 'Written 1984 bytes, "then" a failure,
end', 3000, true, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000004', 3, '2026-12-16 00:28:00+00', '2026-12-16 00:28:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit0', NULL, NULL, 2, 117441792, true, NULL, 4, 'Written 1984 bytes, "then" a failure,
end', 4000, false, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000005', 3, '2026-12-16 00:35:00+00', '2026-12-16 00:35:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit1', NULL, NULL, 2, 117441792, false, NULL, 5, 'Geräte-Name =1+1 — ok', 5000, false, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000006', 3, '2026-12-16 00:42:00+00', '2026-12-16 00:42:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'usb:1-4.2:1.0', 1, '4.2', 2, 117441792, true, NULL, 6, 'Written 1984 bytes, "then" a failure,
end', 6000, true, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000007', 3, '2026-12-16 00:49:00+00', '2026-12-16 00:49:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit0', NULL, NULL, 2, 117441792, false, 117444864, 0, 'Successfully updated the Vantor Plus Display.', 7000, false, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000008', 3, '2026-12-16 00:56:00+00', '2026-12-16 00:56:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit1', NULL, NULL, 2, 117441792, true, NULL, 1, 'Written 1984 bytes, "then" a failure,
end', 8000, false, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000009', 3, '2026-12-16 01:03:00+00', '2026-12-16 01:03:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'usb:1-4.2:1.0', 1, '4.2', 2, 117441792, false, NULL, 2, 'Written 1984 bytes, "then" a failure,
end', 9000, true, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000010', 3, '2026-12-16 01:10:00+00', '2026-12-16 01:10:30.25+00', 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit0', NULL, NULL, 2, 117441792, true, NULL, 3, 'Written 1984 bytes, "then" a failure,
end', 10000, false, 30250, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000011', 2, '2026-12-16 01:17:00+00', NULL, 'bench-3', '7.11', 'lumo-update --all', 'sim:/run/units/unit1', NULL, NULL, 2, 117441792, false, NULL, NULL, '', 0, false, NULL, '2027-01-03 16:56:41.159913+00');
INSERT INTO public.lumo_update_history (attempt_id, revision, started_at, ended_at, host, program_version, front_end, unit_path, usb_bus, usb_ports, machine_type, version_before, boot_code, version_written, result_code, result_text, bytes_written, verified, duration_ms, received_at) VALUES ('00000000-0000-4000-8000-000000000012', 1, '2026-12-16 01:24:00+00', NULL, 'bench-3', '7.11', 'lumo-update --all', 'usb:1-4.2:1.0', 1, '4.2', NULL, NULL, NULL, NULL, NULL, '', 0, false, NULL, '2027-01-03 16:56:41.159913+00');


--
-- Name: lumo_update_history lumo_update_history_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.lumo_update_history
    ADD CONSTRAINT lumo_update_history_pkey PRIMARY KEY (attempt_id);


--
-- Name: lumo_update_history_by_unit; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX lumo_update_history_by_unit ON public.lumo_update_history USING btree (unit_path, started_at);


--
-- PostgreSQL database dump complete
--


