-- Tundro's tables, access rules and procedures. PostgreSQL 15 with the auth schema, the API
-- roles (anon, authenticated) and pgcrypto that the hosted backend provides (locally:
-- auth_bootstrap.sql). Every table has row-level security on; the anonymous key by itself
-- reaches nothing. Constraint names start with their table's name so that error texts can
-- tell the tables apart.

create schema if not exists private;
revoke all on schema private from public;

-- ---------------------------------------------------------------------------------------
-- Tables
-- ---------------------------------------------------------------------------------------

create table public.users (
    user_id uuid not null default auth.uid(),
    email text,
    exams_uploaded integer not null default 0,
    user_name text,
    role text not null,
    student_id text,
    created_at timestamptz not null default now(),
    constraint users_pkey primary key (user_id),
    constraint users_user_id_fkey foreign key (user_id) references auth.users (id) on delete cascade,
    constraint users_role_check check (role in ('student', 'teacher', 'overseer', 'admin'))
);

create table public.exams (
    id text not null default gen_random_uuid()::text,
    created_at timestamptz not null default now(),
    name text not null,
    duration integer not null,
    start_date timestamptz not null,
    pin text not null,
    type text not null,
    shuffle boolean not null default true,
    has_essay boolean not null default false,
    essay jsonb,
    questions jsonb not null default '[]',
    created_by uuid not null default auth.uid(),
    access_key text not null,
    access_password text not null,
    latest_time timestamptz not null,
    revoked boolean not null default false,
    enable_face_monitor boolean not null default false,
    obj_result timestamptz not null,
    constraint exams_pkey primary key (id),
    constraint exams_created_by_fkey foreign key (created_by) references auth.users (id) on delete cascade,
    constraint exams_access_key_key unique (access_key),
    constraint exams_questions_check check (jsonb_typeof(questions) = 'array')
);
create index exams_created_by_idx on public.exams (created_by);

-- The local-time texts (daytaken, obj_result, submitted_at) stay text so that they come back
-- exactly as the client wrote them.
create table public.submissions (
    id text not null default gen_random_uuid()::text,
    created_at timestamptz not null default now(),
    marked_essay jsonb,
    exam_id text not null,
    student_id text,
    student_name text,
    answers jsonb not null default '[]',
    essay_answers jsonb,
    score integer not null default 0,
    daytaken text,
    obj_result text,
    obj_suspicion jsonb,
    essay_suspicion jsonb,
    face_monitor_used boolean not null default false,
    submitted_at text,
    obj_face_suspicion jsonb,
    essay_face_suspicion jsonb,
    submitted_by uuid not null default auth.uid(),
    marked_by_teacher boolean not null default false,
    essay_is_marked boolean not null default false,
    -- When the server received the row, by its own clock (submitted_at is the client's claim).
    received_at timestamptz not null default now(),
    constraint submissions_pkey primary key (id),
    -- An exam that holds submissions cannot be removed: the students' work stays.
    constraint submissions_exam_id_fkey foreign key (exam_id) references public.exams (id)
        on delete restrict,
    constraint submissions_submitted_by_fkey foreign key (submitted_by) references auth.users (id)
        on delete cascade,
    constraint submissions_exam_id_submitted_by_key unique (exam_id, submitted_by)
);

create table public.assignments (
    id text not null default gen_random_uuid()::text,
    created_at timestamptz not null default now(),
    questions jsonb not null default '[]',
    name text not null,
    instruction text not null default '',
    total_possible_score integer not null default 0,
    due_date timestamptz,
    access_key text not null,
    access_password text not null,
    created_by uuid not null default auth.uid(),
    type text not null,
    constraint assignments_pkey primary key (id),
    constraint assignments_created_by_fkey foreign key (created_by) references auth.users (id)
        on delete cascade,
    constraint assignments_access_key_key unique (access_key),
    constraint assignments_type_check check (type in ('essay', 'objective'))
);
create index assignments_created_by_idx on public.assignments (created_by);

create table public.practice_assignments (
    id text not null default gen_random_uuid()::text,
    created_at timestamptz not null default now(),
    questions jsonb not null default '[]',
    name text not null,
    instruction text not null default '',
    total_possible_score integer not null default 0,
    due_date timestamptz,
    access_key text not null,
    access_password text not null,
    created_by uuid not null default auth.uid(),
    type text not null default 'objective',
    constraint practice_assignments_pkey primary key (id),
    constraint practice_assignments_created_by_fkey foreign key (created_by)
        references auth.users (id) on delete cascade,
    constraint practice_assignments_access_key_key unique (access_key)
);
create index practice_assignments_created_by_idx on public.practice_assignments (created_by);

-- score: the objective score worked out on the server (null for essay assignments).
create table public.assignment_submissions (
    id text not null default gen_random_uuid()::text,
    created_at timestamptz not null default now(),
    submitted_by uuid not null default auth.uid(),
    assignment_id text not null,
    answered_assignment jsonb not null,
    is_marked boolean not null default false,
    marked_assignment jsonb,
    islate boolean not null default false,
    score integer,
    -- When the server received the row, by its own clock.
    received_at timestamptz not null default now(),
    constraint assignment_submissions_pkey primary key (id),
    constraint assignment_submissions_assignment_id_fkey foreign key (assignment_id)
        references public.assignments (id) on delete restrict,
    constraint assignment_submissions_submitted_by_fkey foreign key (submitted_by)
        references auth.users (id) on delete cascade,
    constraint assignment_submissions_assignment_id_submitted_by_key
        unique (assignment_id, submitted_by)
);

create table public.feedback (
    id text not null default gen_random_uuid()::text,
    created_at timestamptz not null default now(),
    email text,
    subject text,
    feedback text not null,
    created_by uuid default auth.uid(),
    constraint feedback_pkey primary key (id),
    constraint feedback_created_by_fkey foreign key (created_by) references auth.users (id)
        on delete set null
);

-- ---------------------------------------------------------------------------------------
-- Roles and what they may do
-- ---------------------------------------------------------------------------------------

-- The rights of each role, as the application's profile derives them: teachers create,
-- students take, overseers and admins do both.
create table private.role_rights (
    role text not null,
    can_create boolean not null,
    can_take boolean not null,
    constraint role_rights_pkey primary key (role)
);
insert into private.role_rights (role, can_create, can_take) values
    ('student', false, true),
    ('teacher', true, false),
    ('overseer', true, true),
    ('admin', true, true);

-- The role each account was created with, kept where the account cannot change it (the user
-- metadata can be rewritten by its owner). A users row must carry this role.
create table private.account_roles (
    user_id uuid not null,
    role text not null,
    constraint account_roles_pkey primary key (user_id),
    constraint account_roles_user_id_fkey foreign key (user_id) references auth.users (id)
        on delete cascade,
    constraint account_roles_role_fkey foreign key (role) references private.role_rights (role)
);

-- The role a new users row of this account must name.
create or replace function private.account_role(account uuid) returns text
language sql stable security definer set search_path = ''
as $$
    select r.role from private.account_roles r where r.user_id = account
$$;

-- What the caller's users row allows; nothing without a row.
create or replace function private.caller_can_create() returns boolean
language sql stable security definer set search_path = ''
as $$
    select coalesce((select rr.can_create from public.users u
                     join private.role_rights rr on rr.role = u.role
                     where u.user_id = (select auth.uid())), false)
$$;

create or replace function private.caller_can_take() returns boolean
language sql stable security definer set search_path = ''
as $$
    select coalesce((select rr.can_take from public.users u
                     join private.role_rights rr on rr.role = u.role
                     where u.user_id = (select auth.uid())), false)
$$;

-- ---------------------------------------------------------------------------------------
-- Privileges: nothing for anon; for authenticated only what the rules below can allow.
-- ---------------------------------------------------------------------------------------

revoke all on public.users, public.exams, public.submissions, public.assignments,
    public.practice_assignments, public.assignment_submissions, public.feedback
    from public, anon, authenticated;

-- No delete: a users row goes only with its account (delete_own_account), so that a role cannot
-- be changed by deleting the row and inserting it again.
grant select, insert on public.users to authenticated;
grant select, insert, update, delete on public.exams, public.assignments,
    public.practice_assignments to authenticated;
-- The marking columns of the submissions (submissions: marked_essay, marked_by_teacher;
-- assignment_submissions: marked_assignment) are not readable in the tables: a submitter's own
-- row would show the teacher's draft. Every read of a marking goes through the views
-- visible_submissions and visible_assignment_submissions (below), which give it to the creator
-- of the exam or assignment always and to the submitter once it is released. A select of "*"
-- on these tables is refused; the views give whole rows.
grant insert on public.submissions, public.assignment_submissions to authenticated;
grant select (id, created_at, exam_id, student_id, student_name, answers, essay_answers, score,
              daytaken, obj_result, obj_suspicion, essay_suspicion, face_monitor_used,
              submitted_at, obj_face_suspicion, essay_face_suspicion, submitted_by,
              essay_is_marked, received_at)
    on public.submissions to authenticated;
grant select (id, created_at, submitted_by, assignment_id, answered_assignment, is_marked, islate,
              score, received_at)
    on public.assignment_submissions to authenticated;
grant update (marked_essay, essay_is_marked, marked_by_teacher) on public.submissions
    to authenticated;
grant update (marked_assignment, is_marked) on public.assignment_submissions to authenticated;
grant insert on public.feedback to authenticated;

alter table public.users enable row level security;
alter table public.exams enable row level security;
alter table public.submissions enable row level security;
alter table public.assignments enable row level security;
alter table public.practice_assignments enable row level security;
alter table public.assignment_submissions enable row level security;
alter table public.feedback enable row level security;

-- ---------------------------------------------------------------------------------------
-- Access rules
-- ---------------------------------------------------------------------------------------

-- users: one's own row only, naming the role the account was created with; no updates, and
-- no deletes but through delete_own_account.
create policy users_select_own on public.users for select to authenticated
    using (user_id = (select auth.uid()));
create policy users_insert_own on public.users for insert to authenticated
    with check (user_id = (select auth.uid())
                and role = private.account_role((select auth.uid())));

-- exams, assignments, practices: the creator only. Others reach a row through the
-- retrieval procedures below.
create policy exams_select_own on public.exams for select to authenticated
    using (created_by = (select auth.uid()));
create policy exams_insert_own on public.exams for insert to authenticated
    with check (created_by = (select auth.uid()) and private.caller_can_create());
create policy exams_update_own on public.exams for update to authenticated
    using (created_by = (select auth.uid())) with check (created_by = (select auth.uid()));
create policy exams_delete_own on public.exams for delete to authenticated
    using (created_by = (select auth.uid()));

create policy assignments_select_own on public.assignments for select to authenticated
    using (created_by = (select auth.uid()));
create policy assignments_insert_own on public.assignments for insert to authenticated
    with check (created_by = (select auth.uid()) and private.caller_can_create());
create policy assignments_update_own on public.assignments for update to authenticated
    using (created_by = (select auth.uid())) with check (created_by = (select auth.uid()));
create policy assignments_delete_own on public.assignments for delete to authenticated
    using (created_by = (select auth.uid()));

create policy practice_assignments_select_own on public.practice_assignments for select
    to authenticated using (created_by = (select auth.uid()));
create policy practice_assignments_insert_own on public.practice_assignments for insert
    to authenticated
    with check (created_by = (select auth.uid()) and private.caller_can_create());
create policy practice_assignments_update_own on public.practice_assignments for update
    to authenticated using (created_by = (select auth.uid()))
    with check (created_by = (select auth.uid()));
create policy practice_assignments_delete_own on public.practice_assignments for delete
    to authenticated using (created_by = (select auth.uid()));

-- Helpers for the submission rules: is the caller the creator of this exam or assignment?
-- They read past the creator-only rules, so they live outside the API's schema.
create or replace function private.is_exam_creator(exam text) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.exams e
                   where e.id = exam and e.created_by = (select auth.uid()))
$$;

create or replace function private.is_assignment_creator(assignment text) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.assignments a
                   where a.id = assignment and a.created_by = (select auth.uid()))
$$;

grant usage on schema private to authenticated;
revoke all on function private.is_exam_creator(text), private.is_assignment_creator(text),
    private.account_role(uuid), private.caller_can_create(), private.caller_can_take()
    from public;
grant execute on function private.is_exam_creator(text), private.is_assignment_creator(text),
    private.account_role(uuid), private.caller_can_create(), private.caller_can_take()
    to authenticated;

-- submissions: inserted by a caller whose role takes exams, as themselves (the insert trigger
-- names the submitter from the caller's own users row); read by the submitter and by the
-- exam's creator (the marking columns only through visible_submissions); the marking columns
-- (the only ones granted for update) changed by the creator.
create policy submissions_select on public.submissions for select to authenticated
    using (submitted_by = (select auth.uid()) or private.is_exam_creator(exam_id));
create policy submissions_insert_own on public.submissions for insert to authenticated
    with check (submitted_by = (select auth.uid()) and private.caller_can_take());
create policy submissions_update_marking on public.submissions for update to authenticated
    using (private.is_exam_creator(exam_id)) with check (private.is_exam_creator(exam_id));

create policy assignment_submissions_select on public.assignment_submissions for select
    to authenticated
    using (submitted_by = (select auth.uid()) or private.is_assignment_creator(assignment_id));
create policy assignment_submissions_insert_own on public.assignment_submissions for insert
    to authenticated
    with check (submitted_by = (select auth.uid()) and private.caller_can_take());
create policy assignment_submissions_update_marking on public.assignment_submissions
    for update to authenticated
    using (private.is_assignment_creator(assignment_id))
    with check (private.is_assignment_creator(assignment_id));

-- feedback: insert only, under one's own name.
create policy feedback_insert_own on public.feedback for insert to authenticated
    with check (created_by = (select auth.uid()));

-- The submissions as their readers may see them: the rows that the select rules above give
-- (the caller's own and those to the caller's exams or assignments), with the marking columns
-- for the creator at all times and for the submitter only once the marking is released
-- (essay_is_marked, is_marked); until then the submitter reads null there. The objective score,
-- worked out on the server, is readable throughout. A view reads its tables as its owner, so
-- its where clause repeats the select rule; security_barrier keeps a caller's filters from
-- running before it. Only select is granted: nothing is changed through a view.
create view public.visible_submissions with (security_invoker = false, security_barrier = true)
as
select s.id, s.created_at,
       case when s.essay_is_marked or reader.is_creator then s.marked_essay end as marked_essay,
       s.exam_id, s.student_id, s.student_name, s.answers, s.essay_answers, s.score, s.daytaken,
       s.obj_result, s.obj_suspicion, s.essay_suspicion, s.face_monitor_used, s.submitted_at,
       s.obj_face_suspicion, s.essay_face_suspicion, s.submitted_by,
       case when s.essay_is_marked or reader.is_creator then s.marked_by_teacher
       end as marked_by_teacher,
       s.essay_is_marked, s.received_at
from public.submissions s
cross join lateral (select private.is_exam_creator(s.exam_id) as is_creator) reader
where s.submitted_by = (select auth.uid()) or reader.is_creator;

create view public.visible_assignment_submissions
    with (security_invoker = false, security_barrier = true)
as
select s.id, s.created_at, s.submitted_by, s.assignment_id, s.answered_assignment, s.is_marked,
       case when s.is_marked or reader.is_creator then s.marked_assignment
       end as marked_assignment,
       s.islate, s.score, s.received_at
from public.assignment_submissions s
cross join lateral (select private.is_assignment_creator(s.assignment_id) as is_creator) reader
where s.submitted_by = (select auth.uid()) or reader.is_creator;

revoke all on public.visible_submissions, public.visible_assignment_submissions
    from public, anon, authenticated;
grant select on public.visible_submissions, public.visible_assignment_submissions
    to authenticated;

-- ---------------------------------------------------------------------------------------
-- Score and lateness worked out on the server
-- ---------------------------------------------------------------------------------------

-- Marks a list of objective answers against the item's own questions. Each answer carries
-- the question it answers (under question_key); it is matched to the item's "normal"
-- question with the same text and options (the n-th copy of a repeated question to the
-- n-th answer of it), so shuffled answer lists are marked right. score: matched answers
-- whose chosen letter (answer_key) equals the item's correct letter (correct_key); with
-- scored_letters given, only chosen letters among them count (an exam counts "A" to "E", so a
-- question whose key was never set, "F", scores for nobody, as the application scores it).
-- normalised: the answers with the correct letter of every matched question replaced by the
-- item's own, so that a copy altered by the client cannot mislead a reviewer.
create or replace function private.mark_objective_answers(
    answers jsonb, questions jsonb, question_key text, answer_key text, correct_key text,
    scored_letters text[] default null, out score integer, out normalised jsonb)
language plpgsql immutable set search_path = ''
as $$
begin
    if jsonb_typeof(answers) is distinct from 'array'
       or jsonb_typeof(questions) is distinct from 'array' then
        score := 0;
        normalised := answers;
        return;
    end if;
    with q as (
        select e.value as question,
               row_number() over (partition by e.value -> 'question', e.value -> 'options'
                                  order by e.ord) as k
        from jsonb_array_elements(questions) with ordinality as e (value, ord)
        where jsonb_typeof(e.value) = 'object'
          and coalesce(e.value ->> 'type', 'normal') = 'normal'
    ),
    a_all as (
        select e.value as answer, e.ord
        from jsonb_array_elements(answers) with ordinality as e (value, ord)
    ),
    a as (
        select a_all.answer, a_all.ord,
               row_number() over (partition by a_all.answer -> question_key -> 'question',
                                               a_all.answer -> question_key -> 'options'
                                  order by a_all.ord) as k
        from a_all
        where jsonb_typeof(a_all.answer) = 'object'
          and jsonb_typeof(a_all.answer -> question_key) = 'object'
          and coalesce(a_all.answer -> question_key ->> 'type', 'normal') = 'normal'
    ),
    matched as (
        select a.ord, q.question ->> correct_key as correct, a.answer ->> answer_key as chosen
        from a
        join q on q.question -> 'question' = a.answer -> question_key -> 'question'
              and coalesce(q.question -> 'options', 'null') =
                  coalesce(a.answer -> question_key -> 'options', 'null')
              and q.k = a.k
    )
    select
        (select count(*) from matched
         where matched.correct = matched.chosen
           and (scored_letters is null or matched.chosen = any (scored_letters)))::integer,
        coalesce((select jsonb_agg(case when m.correct is null then a_all.answer
                                        else jsonb_set(a_all.answer,
                                                       array[question_key, correct_key],
                                                       to_jsonb(m.correct))
                                   end order by a_all.ord)
                  from a_all left join matched m on m.ord = a_all.ord), '[]'::jsonb)
    into score, normalised;
end
$$;
revoke all on function private.mark_objective_answers(jsonb, jsonb, text, text, text, text[])
    from public;

-- Whose submission this is, as the server knows it: the caller and the name and student id of
-- the caller's users row, whatever the row sent says. Nothing is set for an insert without a
-- signed-in caller (the database owner's own); the access rules refuse those from the API.
create or replace function private.submitter_profile(out submitter uuid, out student_id text,
                                                     out student_name text)
language plpgsql stable security definer set search_path = ''
as $$
begin
    submitter := auth.uid();
    if submitter is null then
        return;
    end if;
    select u.student_id, coalesce(u.user_name, 'User') into student_id, student_name
    from public.users u where u.user_id = submitter;
end
$$;
revoke all on function private.submitter_profile() from public;

-- A new exam submission. The submitter is the caller; the score is recomputed from the exam's
-- answer key (an answer left "F" never scores) and the marking columns start empty. The exam must have started by the server's
-- clock. submitted_at, when the attempt was finished, stays the client's claim (an attempt
-- sent again after a network failure finished earlier than it arrives) but must name its UTC
-- offset and lie between the exam's start and two minutes past the server's clock (the
-- application's clock guard allows 30 s of drift). received_at and created_at are the
-- server's own time of arrival.
create or replace function private.submissions_before_insert() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    exam record;
    marked record;
    profile record;
    finished timestamptz;
begin
    select * into profile from private.submitter_profile();
    if profile.submitter is not null then
        new.submitted_by := profile.submitter;
        new.student_id := profile.student_id;
        new.student_name := profile.student_name;
    end if;
    new.received_at := now();
    new.created_at := now();
    new.marked_essay := null;
    new.essay_is_marked := false;
    new.marked_by_teacher := false;
    select e.questions, e.start_date into exam from public.exams e where e.id = new.exam_id;
    if not found then
        new.score := 0; -- the foreign key refuses the row
        return new;
    end if;
    if exam.start_date > now() then
        raise exception 'permission denied: the exam of this submission has not started yet'
            using errcode = '42501';
    end if;
    if new.submitted_at is not null then
        if new.submitted_at !~ '[0-9]:[0-9]{2}(:[0-9]{2}([.,][0-9]+)?)?(Z|z|[+-][0-9]{2}(:?[0-9]{2})?)$'
        then
            raise exception 'invalid input: the finish time of a submission (submitted_at) '
                            'names no UTC offset'
                using errcode = '22007';
        end if;
        begin
            finished := new.submitted_at::timestamptz;
        exception when others then
            raise exception 'invalid input: the finish time of a submission (submitted_at) is '
                            'not a time'
                using errcode = '22007';
        end;
        if finished > now() + interval '2 minutes' then
            raise exception 'invalid input: the finish time of a submission (submitted_at) is '
                            'ahead of the server''s clock'
                using errcode = '22008';
        end if;
        if finished < exam.start_date then
            raise exception 'invalid input: the finish time of a submission (submitted_at) is '
                            'before the exam started'
                using errcode = '22008';
        end if;
    end if;
    marked := private.mark_objective_answers(new.answers, exam.questions, 'question',
                                             'useranswer', 'correctanswer',
                                             array['A', 'B', 'C', 'D', 'E']);
    new.score := marked.score;
    new.answers := marked.normalised;
    return new;
end
$$;

create trigger submissions_before_insert before insert on public.submissions
    for each row execute function private.submissions_before_insert();

-- A new assignment submission: the submitter (and the student's name and id inside the
-- answered assignment) from the caller's users row, lateness by the server's clock against
-- the assignment's due date, the marking columns empty, the arrival time the server's own.
-- The answers must be one per question of the assignment, in its order (another count is
-- refused), and each answer's question is replaced by the assignment's own at its position, so
-- that the teacher marks and reviews the questions and marks that were set, never a copy the
-- client altered; the type is the assignment's. The objective score is worked out from the
-- assignment's answer key (only a chosen letter A to D scores).
create or replace function private.assignment_submissions_before_insert() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    assignment record;
    marked record;
    profile record;
    answers jsonb;
begin
    select * into profile from private.submitter_profile();
    if profile.submitter is not null then
        new.submitted_by := profile.submitter;
        if jsonb_typeof(new.answered_assignment) = 'object' then
            new.answered_assignment := new.answered_assignment
                || jsonb_build_object('student_name', profile.student_name,
                                      'student_id', profile.student_id);
        end if;
    end if;
    new.received_at := now();
    new.created_at := now();
    new.is_marked := false;
    new.marked_assignment := null;
    select a.questions, a.due_date, a.type into assignment
    from public.assignments a where a.id = new.assignment_id;
    if not found then
        new.islate := false; -- the foreign key refuses the row
        new.score := null;
        return new;
    end if;
    new.islate := assignment.due_date is not null and now() > assignment.due_date;
    if jsonb_typeof(new.answered_assignment) is distinct from 'object' then
        raise exception 'invalid input: assignment_submissions: the answered assignment is not '
                        'an object'
            using errcode = '22023';
    end if;
    answers := coalesce(nullif(new.answered_assignment -> 'answers', 'null'::jsonb),
                        '[]'::jsonb);
    if jsonb_typeof(answers) <> 'array'
       or exists (select 1 from jsonb_array_elements(answers) e
                  where jsonb_typeof(e.value) <> 'object') then
        raise exception 'invalid input: assignment_submissions: the answers are not a list of '
                        'answers'
            using errcode = '22023';
    end if;
    if jsonb_array_length(answers) <> jsonb_array_length(assignment.questions) then
        raise exception 'invalid input: assignment_submissions: % answers for an assignment of '
                        '% questions',
                        jsonb_array_length(answers), jsonb_array_length(assignment.questions)
            using errcode = '22023';
    end if;
    answers := coalesce((select jsonb_agg(jsonb_set(a.value, '{assignmentQuestion}', q.value)
                                          order by a.ord)
                         from jsonb_array_elements(answers) with ordinality as a (value, ord)
                         join jsonb_array_elements(assignment.questions)
                              with ordinality as q (value, ord) on q.ord = a.ord),
                        '[]'::jsonb);
    new.answered_assignment := new.answered_assignment
        || jsonb_build_object('answers', answers, 'type', assignment.type);
    if assignment.type = 'objective' then
        marked := private.mark_objective_answers(answers, assignment.questions,
                                                 'assignmentQuestion', 'userAnswer',
                                                 'correctAnswer', array['A', 'B', 'C', 'D']);
        new.score := marked.score;
    else
        new.score := null;
    end if;
    return new;
end
$$;

create trigger assignment_submissions_before_insert before insert
    on public.assignment_submissions
    for each row execute function private.assignment_submissions_before_insert();

-- A new account that signs itself up (created without a confirmation time) names its role
-- "student" or "teacher" in its metadata: the first sign-in copies that role into its users
-- row. Other roles are given by an administrator, never chosen at sign-up.
create or replace function private.auth_users_signup_role() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if new.email_confirmed_at is null
       and coalesce(new.raw_user_meta_data ->> 'role', '') not in ('student', 'teacher') then
        raise exception 'auth.users: the role chosen at sign-up must be student or teacher'
            using errcode = '23514';
    end if;
    return new;
end
$$;

create trigger auth_users_signup_role before insert on auth.users
    for each row execute function private.auth_users_signup_role();

-- Keeps the role a new account was created with: the role of its metadata when it is one of
-- the roles (a self-registered account can only have named "student" or "teacher", above),
-- else "student".
create or replace function private.auth_users_keep_role() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into private.account_roles (user_id, role)
    select new.id, coalesce((select r.role from private.role_rights r
                             where r.role = new.raw_user_meta_data ->> 'role'), 'student');
    return new;
end
$$;

create trigger auth_users_keep_role after insert on auth.users
    for each row execute function private.auth_users_keep_role();

-- ---------------------------------------------------------------------------------------
-- Procedures (POST /rest/v1/rpc/<name>)
-- ---------------------------------------------------------------------------------------

-- The server's current time, ISO-8601 in UTC with a zone designator.
create or replace function public.get_utc_time() returns text
language sql stable
as $$
    select to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;

-- The exam with this access key and password, when it is not revoked and has not started
-- yet by the server's clock. The right key and password of an exam that has started are told
-- so, without the exam; a wrong key, a wrong password and a revoked exam all raise "no rows",
-- so that nobody learns which of them it was.
create or replace function public.get_exam_by_access_key(access_key text, access_password text)
returns setof public.exams
language plpgsql stable security definer set search_path = '' rows 1
as $$
begin
    if auth.uid() is null then
        raise exception 'permission denied: sign in to retrieve an exam' using errcode = '42501';
    end if;
    return query
        select e.* from public.exams e
        where e.access_key = $1 and e.access_password = $2
          and not e.revoked and e.start_date > now()
        limit 1;
    if found then
        return;
    end if;
    if exists (select 1 from public.exams e
               where e.access_key = $1 and e.access_password = $2 and not e.revoked) then
        raise exception 'exams: the exam with this access key and password has already started'
            using errcode = 'P0001', hint = 'exam_started';
    end if;
    raise exception 'no rows in exams match this access key and password'
        using errcode = 'P0002';
end
$$;

-- The assignment with this access key and password whose due date is still ahead.
create or replace function public.get_assignment_by_access_key(access_key text,
                                                               access_password text)
returns setof public.assignments
language plpgsql stable security definer set search_path = '' rows 1
as $$
begin
    if auth.uid() is null then
        raise exception 'permission denied: sign in to retrieve an assignment'
            using errcode = '42501';
    end if;
    return query
        select a.* from public.assignments a
        where a.access_key = $1 and a.access_password = $2 and a.due_date > now()
        limit 1;
    if not found then
        raise exception 'no rows in assignments match this access key and password'
            using errcode = 'P0002';
    end if;
end
$$;

-- The practice with this access key and password (practices have no time rule).
create or replace function public.get_practice_by_access_key(access_key text,
                                                             access_password text)
returns setof public.practice_assignments
language plpgsql stable security definer set search_path = '' rows 1
as $$
begin
    if auth.uid() is null then
        raise exception 'permission denied: sign in to retrieve a practice'
            using errcode = '42501';
    end if;
    return query
        select p.* from public.practice_assignments p
        where p.access_key = $1 and p.access_password = $2
        limit 1;
    if not found then
        raise exception 'no rows in practice_assignments match this access key and password'
            using errcode = 'P0002';
    end if;
end
$$;

-- Whether an exam or an assignment with this id exists; nothing else about it.
create or replace function public.exam_exists(exam_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.exams e where e.id = $1)
$$;

create or replace function public.assignment_exists(assignment_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.assignments a where a.id = $1)
$$;

-- Deletes the caller's account: the submissions made to the caller's own exams and
-- assignments, the caller's feedback, the caller's users row, and the account itself (which
-- takes the caller's exams, assignments, practices, submissions and kept role with it).
create or replace function public.delete_own_account() returns void
language plpgsql volatile security definer set search_path = ''
as $$
declare
    caller uuid := auth.uid();
begin
    if caller is null then
        raise exception 'permission denied: not signed in' using errcode = '42501';
    end if;
    delete from public.submissions s
        using public.exams e where s.exam_id = e.id and e.created_by = caller;
    delete from public.assignment_submissions s
        using public.assignments a where s.assignment_id = a.id and a.created_by = caller;
    delete from public.feedback f where f.created_by = caller;
    delete from public.users u where u.user_id = caller;
    delete from auth.users u where u.id = caller;
end
$$;

revoke all on function public.get_utc_time(), public.get_exam_by_access_key(text, text),
    public.get_assignment_by_access_key(text, text),
    public.get_practice_by_access_key(text, text), public.exam_exists(text),
    public.assignment_exists(text), public.delete_own_account()
    from public, anon, authenticated;
grant execute on function public.get_utc_time() to anon, authenticated;
grant execute on function public.get_exam_by_access_key(text, text),
    public.get_assignment_by_access_key(text, text),
    public.get_practice_by_access_key(text, text), public.exam_exists(text),
    public.assignment_exists(text), public.delete_own_account()
    to authenticated;

-- ---------------------------------------------------------------------------------------
-- Write identities
-- ---------------------------------------------------------------------------------------

-- A write whose answer is lost on the way back may have been stored all the same; the client
-- then asks, or sends it again, and must be able to tell its own write from another one. A
-- submission and a feedback row carry the identity the client gave the write (write_id): a
-- submission of an exam attempt or of an assignment copy keeps the identity of that attempt or
-- copy, and each Send of feedback has its own. A second arrival of a feedback row is refused
-- (feedback_write_id_key); the submitter reads write_id back from their own row. Uploads need
-- no column of their own: each carries an access key drawn for it, unique in its table.
--
-- Every statement of this section may run again: on a project made from this file, and on one
-- made before these columns existed (apply this section alone there); rows stored before have
-- no write_id.
alter table public.submissions add column if not exists write_id text;
alter table public.assignment_submissions add column if not exists write_id text;
alter table public.feedback add column if not exists write_id text;

do $$
begin
    if not exists (select 1 from pg_constraint
                   where conrelid = 'public.feedback'::regclass
                     and conname = 'feedback_write_id_key') then
        alter table public.feedback
            add constraint feedback_write_id_key unique (write_id);
    end if;
end
$$;

grant select (write_id) on public.submissions to authenticated;
grant select (write_id) on public.assignment_submissions to authenticated;
